#include "CQtUserDialogs.h"

#include "AppTexts.h"
#include "DesktopOpener.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QAction>
#include <QDateTime>
#include <QGridLayout>
#include <QHeaderView>
#include <QDialogButtonBox>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QShortcut>
#include <QSpacerItem>
#include <QStyle>
#include <QTreeView>

#include <algorithm>

namespace {

QMessageBox::Icon ToQtIcon(MessageIcon icon)
{
    switch (icon) {
    case MessageIcon::Information: return QMessageBox::Information;
    case MessageIcon::Warning: return QMessageBox::Warning;
    case MessageIcon::Error: return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}

// A box is as wide as its text, and window managers cut a caption longer
// than that. The caption needs its own width plus the title bar's icon and
// buttons, which take about four title heights. Details (a list of paths)
// want the width of their longest line, up to about a hundred characters.
void WidenForCaptionAndDetails(QMessageBox& box)
{
    const QFontMetrics metrics(box.font());
    const int nTitleHeight = box.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &box);
    int nWidth = metrics.horizontalAdvance(box.windowTitle()) + 4 * std::max(nTitleHeight, metrics.height() * 2);
    for (const QString& strLine : box.detailedText().split(u'\n'))
        nWidth = std::max(nWidth, std::min(metrics.horizontalAdvance(strLine), 100 * metrics.averageCharWidth())
                                      + 4 * metrics.height());
    auto* pGrid = qobject_cast<QGridLayout*>(box.layout());
    if (!pGrid)
        return;
    pGrid->addItem(new QSpacerItem(nWidth, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), pGrid->rowCount(), 0, 1,
                   pGrid->columnCount());
}

const char* IconName(MessageIcon icon)
{
    switch (icon) {
    case MessageIcon::Information: return apptexts::kMessageIconInformation;
    case MessageIcon::Warning: return apptexts::kMessageIconWarning;
    case MessageIcon::Error: return apptexts::kMessageIconError;
    }
    return "";
}

// A screen reader finds the box's picture and its row of buttons unnamed:
// the picture is named for what it means, the row for what it holds. The
// text and the buttons carry their own texts.
void NameBoxParts(QMessageBox& box, MessageIcon icon)
{
    if (auto* pIcon = box.findChild<QLabel*>(QStringLiteral("qt_msgboxex_icon_label")))
        pIcon->setAccessibleName(QString::fromUtf8(IconName(icon)));
    if (auto* pButtons = box.findChild<QDialogButtonBox*>())
        pButtons->setAccessibleName(QString::fromUtf8(apptexts::kMessageButtonsName));
}

int ShowBox(QWidget* pOwner, const QString& strText, const QString& strCaption, MessageIcon icon,
            QMessageBox::StandardButtons buttons, const QString& strDetails = QString())
{
    QMessageBox box(ToQtIcon(icon), strCaption, strText, buttons, pOwner);
    box.setDetailedText(strDetails);
    if (buttons & QMessageBox::Ok)
        box.setDefaultButton(QMessageBox::Ok);
    WidenForCaptionAndDetails(box);
    NameBoxParts(box, icon);
    return box.exec();
}

// The picker's dates in Japanese form; the toolkit writes them in the
// process's locale ("16 Dec 2026" under C).
class CJapaneseDates : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;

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

// Read only, the toolkit's picker still offers to make a new folder, and
// its menu entries and Delete key are refused only by a check deep inside.
// Here they are gone: nothing in the picker can change the disk.
void TakeAwayFolderChanges(QFileDialog& picker)
{
    static const char* const kChangingActions[] = {"qt_new_folder_action", "qt_rename_action", "qt_delete_action"};
    for (QAction* pAction : picker.findChildren<QAction*>()) {
        for (const char* pszName : kChangingActions) {
            if (pAction->objectName() != QLatin1String(pszName))
                continue;
            QObject::disconnect(pAction, &QAction::triggered, nullptr, nullptr);
            pAction->setEnabled(false);
            pAction->setVisible(false);
        }
    }
    if (auto* pNewFolder = picker.findChild<QWidget*>(QStringLiteral("newFolderButton")))
        pNewFolder->hide();
    for (QShortcut* pShortcut : picker.findChildren<QShortcut*>())
        if (pShortcut->key() == QKeySequence(QKeySequence::Delete))
            pShortcut->setEnabled(false);
}

// The pickers' detail view leaves the date column too narrow for a date in
// Japanese form: widen it to the widest such date (measuring the rows
// themselves would cost a look at every folder shown).
void WidenDateColumn(QFileDialog& picker)
{
    constexpr int kModifiedColumn = 3;
    const QString strWidest = QLocale(QLocale::Japanese, QLocale::Japan)
                                  .toString(QDateTime(QDate(2088, 12, 28), QTime(23, 58)), QLocale::ShortFormat);
    for (QTreeView* pView : picker.findChildren<QTreeView*>()) {
        const int nMargins = 4 * pView->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, pView) + 16;
        const int nWidth = pView->fontMetrics().horizontalAdvance(strWidest) + nMargins;
        pView->header()->resizeSection(kModifiedColumn, std::max(pView->header()->sectionSize(kModifiedColumn), nWidth));
    }
}

} // namespace

void CQtUserDialogs::ShowMessage(QWidget* pOwner, const QString& strText, const QString& strCaption, MessageIcon icon)
{
    ShowBox(pOwner, strText, strCaption, icon, QMessageBox::Ok);
}

void CQtUserDialogs::ShowMessageWithDetails(QWidget* pOwner, const QString& strText, const QString& strCaption,
                                            MessageIcon icon, const QString& strDetails)
{
    ShowBox(pOwner, strText, strCaption, icon, QMessageBox::Ok, strDetails);
}

bool CQtUserDialogs::AskOkCancel(QWidget* pOwner, const QString& strText, const QString& strCaption, MessageIcon icon)
{
    return ShowBox(pOwner, strText, strCaption, icon, QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

QString CQtUserDialogs::PickFolder(QWidget* pOwner, const QString& strTitle, const QString& strStartFolder)
{
    QFileDialog picker(pOwner, strTitle, strStartFolder);
    picker.setFileMode(QFileDialog::Directory);
    // The toolkit's own picker: a desktop's picker could make, rename or
    // delete folders. Read only, it only picks.
    picker.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog | QFileDialog::ReadOnly);
    TakeAwayFolderChanges(picker);
    picker.setProxyModel(new CJapaneseDates(&picker));
    WidenDateColumn(picker);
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
    WidenDateColumn(picker);
    // A name typed without an extension takes the chosen filter's.
    picker.setDefaultSuffix(QStringLiteral("txt"));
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
    OpenWithDesktopFor(pOwner, url, [this, strFailedText, strFailedCaption](QWidget* pWindow) {
        ShowMessage(pWindow, strFailedText, strFailedCaption, MessageIcon::Warning);
    });
}
