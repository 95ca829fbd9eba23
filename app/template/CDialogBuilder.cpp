#include "CDialogBuilder.h"

#include "CControlAnchors.h"
#include "CDialogUnits.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTreeView>

namespace {

Qt::WindowFlags WindowFlagsFor(const DialogTemplate& dialogTemplate)
{
    // A window of its own shows on the taskbar; a plain dialog does not.
    Qt::WindowFlags flags = dialogTemplate.HasExStyle("appwindow") ? Qt::Window : Qt::Dialog;
    flags |= Qt::CustomizeWindowHint;
    if (dialogTemplate.HasStyle("caption"))
        flags |= Qt::WindowTitleHint;
    if (dialogTemplate.HasStyle("sysmenu"))
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (dialogTemplate.HasStyle("minimizebox"))
        flags |= Qt::WindowMinimizeButtonHint;
    if (dialogTemplate.HasStyle("maximizebox"))
        flags |= Qt::WindowMaximizeButtonHint;
    return flags;
}

QWidget* CreatePushButton(const ControlTemplate& control, QWidget* pParent)
{
    auto* pButton = new QPushButton(control.strText, pParent);
    pButton->setDefault(control.kind == ControlKind::DefaultPushButton);
    return pButton;
}

QWidget* CreateStatic(const ControlTemplate& control, QWidget* pParent)
{
    auto* pLabel = new QLabel(control.strText, pParent);
    const Qt::Alignment horizontal = control.HasStyle("center") ? Qt::AlignHCenter
        : control.HasStyle("right")                             ? Qt::AlignRight
                                                                : Qt::AlignLeft;
    pLabel->setAlignment(horizontal | (control.HasStyle("bottom") ? Qt::AlignBottom : Qt::AlignTop));
    pLabel->setTextFormat(Qt::PlainText);
    pLabel->setWordWrap(control.HasStyle("wrap"));
    return pLabel;
}

QWidget* CreateEdit(const ControlTemplate& control, QWidget* pParent)
{
    auto* pEdit = new QLineEdit(control.strText, pParent);
    pEdit->setFrame(control.HasStyle("border"));
    return pEdit;
}

QWidget* CreateListBox(const ControlTemplate& control, QWidget* pParent)
{
    auto* pList = new QListView(pParent);
    pList->setUniformItemSizes(true);
    pList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    pList->setSelectionMode(QAbstractItemView::SingleSelection);
    pList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pList->setVerticalScrollBarPolicy(control.HasStyle("vscroll") ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    if (!control.HasStyle("border"))
        pList->setFrameShape(QFrame::NoFrame);
    return pList;
}

// Rows of text under a header of columns, as light as the plain list: one
// height for every row, no tree lines, whole rows selected.
QWidget* CreateListView(const ControlTemplate& control, QWidget* pParent)
{
    auto* pList = new QTreeView(pParent);
    pList->setRootIsDecorated(false);
    pList->setItemsExpandable(false);
    pList->setUniformRowHeights(true);
    pList->setAllColumnsShowFocus(true);
    pList->setSelectionBehavior(QAbstractItemView::SelectRows);
    pList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    pList->setSelectionMode(QAbstractItemView::SingleSelection);
    pList->setVerticalScrollBarPolicy(control.HasStyle("vscroll") ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    pList->header()->setSectionsMovable(false);
    if (!control.HasStyle("border"))
        pList->setFrameShape(QFrame::NoFrame);
    return pList;
}

QWidget* CreateControl(const ControlTemplate& control, QWidget* pParent)
{
    switch (control.kind) {
    case ControlKind::PushButton:
    case ControlKind::DefaultPushButton: return CreatePushButton(control, pParent);
    case ControlKind::Static: return CreateStatic(control, pParent);
    case ControlKind::Edit: return CreateEdit(control, pParent);
    case ControlKind::ListBox: return CreateListBox(control, pParent);
    case ControlKind::ListView: return CreateListView(control, pParent);
    case ControlKind::AutoCheckBox: return new QCheckBox(control.strText, pParent);
    case ControlKind::ComboBox: return new QComboBox(pParent);  // a drop-down list; its items are the window's
    }
    return nullptr;
}

// The templates were laid out for a face whose Japanese glyphs are narrow
// against its Latin ones; in the stand-in font a label's text can be wider
// than its box. Left-aligned labels and check boxes therefore widen to their
// text (never past the dialog's edge) rather than cut it off.
QRect FitToText(const ControlTemplate& control, QWidget* pControl, QRect rcPixels, int nDialogWidth)
{
    const bool bGrowsRight = control.kind == ControlKind::AutoCheckBox
        || (control.kind == ControlKind::Static && !control.HasStyle("center") && !control.HasStyle("right"));
    if (!bGrowsRight)
        return rcPixels;
    const int nNeeded = std::min(pControl->sizeHint().width(), nDialogWidth - rcPixels.left());
    if (nNeeded > rcPixels.width())
        rcPixels.setWidth(nNeeded);
    return rcPixels;
}

} // namespace

QString ControlObjectName(int nId)
{
    return QStringLiteral("control%1").arg(nId);
}

CDialogControls BuildDialog(QDialog& dialog, const DialogTemplate& dialogTemplate)
{
    dialog.setWindowFlags(WindowFlagsFor(dialogTemplate));
    dialog.setWindowTitle(dialogTemplate.strCaption);
    dialog.setAcceptDrops(dialogTemplate.HasExStyle("acceptfiles"));
    dialog.setFont(MapDialogFont(dialogTemplate.strFontFace, dialogTemplate.nFontPoints));

    const CDialogUnits units = CDialogUnits::ForFont(dialog.font(), &dialog);
    const QSize clientSize = units.ToPixels(dialogTemplate.sizeUnits);
    // A sizing border lets the dialog grow from its first size, never shrink.
    const bool bResizable = dialogTemplate.HasStyle("thickframe");
    if (bResizable) {
        dialog.setMinimumSize(clientSize);
        dialog.resize(clientSize);
    } else {
        dialog.setFixedSize(clientSize);
    }
    CControlAnchors* pAnchors = bResizable ? new CControlAnchors(dialog, clientSize) : nullptr;

    CDialogControls controls;
    // A label's letter goes to the control after it, as the template orders them.
    QLabel* pLabelWithLetter = nullptr;
    for (const ControlTemplate& control : dialogTemplate.controls) {
        QWidget* pControl = CreateControl(control, &dialog);
        if (pLabelWithLetter && control.kind != ControlKind::Static) {
            pLabelWithLetter->setBuddy(pControl);
            pLabelWithLetter = nullptr;
        }
        if (control.kind == ControlKind::Static && control.strText.contains(u'&'))
            pLabelWithLetter = qobject_cast<QLabel*>(pControl);
        const QRect rcPixels = FitToText(control, pControl, units.ToPixels(control.rcUnits), clientSize.width());
        pControl->setGeometry(rcPixels);
        if (pAnchors && (control.IsAnchored("right") || control.IsAnchored("bottom")))
            pAnchors->Add({pControl, rcPixels, !control.IsAnchored("right") || control.IsAnchored("left"),
                           !control.IsAnchored("bottom") || control.IsAnchored("top"), control.IsAnchored("right"),
                           control.IsAnchored("bottom")});
        pControl->setVisible(!control.HasStyle("hidden"));
        // Files dropped anywhere on a window that takes them are the
        // window's; a field must not swallow them as text.
        if (dialogTemplate.HasExStyle("acceptfiles"))
            pControl->setAcceptDrops(false);
        if (control.nId >= 0) {
            pControl->setObjectName(ControlObjectName(control.nId));
            controls.Add(control.nId, pControl);
        }
    }
    return controls;
}
