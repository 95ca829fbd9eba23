/*
 * Shows the program's message boxes and file pickers as modal Qt dialogs, so each of those calls
 * blocks until the user has answered. Messages and questions share one helper that builds the box,
 * widens it for its caption and returns the button pressed. The two pickers run a dialog under a
 * proxy model that rewrites its dates, and give back an empty string when the user cancels. A
 * failed attempt to open something with the desktop comes back through the same message box.
 */
#include "CQtUserDialogs.h"

#include "DesktopOpener.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QSpacerItem>
#include <QStyle>

#include <algorithm>

namespace {

QMessageBox::Icon ToQtIcon(MessageIcon icon)
{
    switch (icon) {
    case MessageIcon::Information: return QMessageBox::Information;
    case MessageIcon::Warning: return QMessageBox::Warning;
    case MessageIcon::Error: return QMessageBox::Critical;
    }
    // Reached only by a value outside the three cases; the box then has no icon.
    return QMessageBox::NoIcon;
}

// A box is as wide as its text, and window managers cut a caption longer
// than that. The caption needs its own width plus the title bar's icon and
// buttons, which take about four title heights.
void WidenForCaption(QMessageBox& box)
{
    // With a caption 200 pixels wide, a title height of 24 and a font height of 16, the larger of
    // 24 and 32 counts, so the width is 200 + 4 * 32 = 328.
    const QFontMetrics metrics(box.font());
    const int nTitleHeight = box.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &box);
    const int nWidth = metrics.horizontalAdvance(box.windowTitle()) + 4 * std::max(nTitleHeight, metrics.height() * 2);
    auto* pGrid = qobject_cast<QGridLayout*>(box.layout());
    if (!pGrid)
        return;
    // The spacer has no height and spans all columns in a new last row, so it sets a minimum width
    // without moving the text or buttons. The layout takes ownership of it.
    pGrid->addItem(new QSpacerItem(nWidth, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), pGrid->rowCount(), 0, 1,
                   pGrid->columnCount());
}

int ShowBox(QWidget* pOwner, const QString& strText, const QString& strCaption, MessageIcon icon,
            QMessageBox::StandardButtons buttons)
{
    QMessageBox box(ToQtIcon(icon), strCaption, strText, buttons, pOwner);
    if (buttons & QMessageBox::Ok)
        box.setDefaultButton(QMessageBox::Ok);
    WidenForCaption(box);
    return box.exec();
}

// The picker's dates in Japanese form; the toolkit writes them in the
// process's locale ("16 Dec 2026" under C).
class CJapaneseDates : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    // The index belongs to this proxy, so it is mapped to the source before the file model is
    // asked for the time. Other roles and columns pass through unchanged.
    QVariant data(const QModelIndex& index, int nRole) const override
    {
        constexpr int kModifiedColumn = 3;
        auto* pFiles = qobject_cast<QFileSystemModel*>(sourceModel());
        if (nRole != Qt::DisplayRole || index.column() != kModifiedColumn || !pFiles)
            return QIdentityProxyModel::data(index, nRole);
        return QLocale(QLocale::Japanese, QLocale::Japan)
            .toString(pFiles->lastModified(mapToSource(index)), QLocale::ShortFormat);
    }
};

} // namespace

void CQtUserDialogs::ShowMessage(QWidget* pOwner, const QString& strText, const QString& strCaption, MessageIcon icon)
{
    ShowBox(pOwner, strText, strCaption, icon, QMessageBox::Ok);
}

bool CQtUserDialogs::AskOkCancel(QWidget* pOwner, const QString& strText, const QString& strCaption, MessageIcon icon)
{
    // Escape or closing the box counts as Cancel, so only a press of OK gives true.
    return ShowBox(pOwner, strText, strCaption, icon, QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

QString CQtUserDialogs::PickFolder(QWidget* pOwner, const QString& strTitle, const QString& strStartFolder)
{
    QFileDialog picker(pOwner, strTitle, strStartFolder);
    picker.setFileMode(QFileDialog::Directory);
    picker.setOption(QFileDialog::ShowDirsOnly);
    // The picker is the proxy's parent and deletes it.
    picker.setProxyModel(new CJapaneseDates(&picker));
    if (picker.exec() != QDialog::Accepted)
        return {};
    return picker.selectedFiles().value(0);
}

QString CQtUserDialogs::PickSaveFile(QWidget* pOwner, const QString& strTitle, const QString& strStartPath,
                                     const QString& strFilters)
{
    QFileDialog picker(pOwner, strTitle, strStartPath, strFilters);
    picker.setAcceptMode(QFileDialog::AcceptSave);
    picker.setFileMode(QFileDialog::AnyFile);
    picker.setProxyModel(new CJapaneseDates(&picker));
    // A name typed without an extension takes the chosen filter's.
    picker.setDefaultSuffix(QStringLiteral("txt"));
    // Until a filter is picked the suffix stays txt; after one containing *.json, a typed "result"
    // becomes "result.json".
    QObject::connect(&picker, &QFileDialog::filterSelected, &picker, [&picker](const QString& strFilter) {
        picker.setDefaultSuffix(strFilter.contains(QStringLiteral("*.json")) ? QStringLiteral("json")
                                                                             : QStringLiteral("txt"));
    });
    if (picker.exec() != QDialog::Accepted)
        return {};
    return picker.selectedFiles().value(0);
}

void CQtUserDialogs::OpenWithDesktop(QWidget* pOwner, const QUrl& url, const QString& strFailedText,
                                     const QString& strFailedCaption)
{
    // The pointer turns null if the owner is destroyed before a failure is reported, and the
    // warning then appears without a parent. This object itself must still exist at that point.
    QPointer<QWidget> owner(pOwner);
    ::OpenWithDesktop(url, [this, owner, strFailedText, strFailedCaption] {
        ShowMessage(owner.data(), strFailedText, strFailedCaption, MessageIcon::Warning);
    });
}
