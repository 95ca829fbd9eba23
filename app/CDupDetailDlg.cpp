/*
 * Lists the files of one group and lets the user open a file or its folder, or move files to the
 * trash. Each line is tagged with its file's position in the group, and each command goes from the
 * selected rows through those tags back to the records. The tags hold only while the group keeps
 * its order, so the list is refilled after a move before GroupChanged is emitted.
 */
#include "CDupDetailDlg.h"

#include "AppTexts.h"
#include "CContextMenuKeys.h"
#include "CCutLineTipDelegate.h"
#include "CEnterKeyAction.h"
#include "CTrashCommand.h"
#include "ControlIds.h"
#include "DisplayText.h"
#include "GroupListing.h"
#include "IUserDialogs.h"
#include "Texts.h"

#include <QAction>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QUrl>

#include <algorithm>

// The group, the folder table and the dialogs are held by address, not copied, so they must
// outlive this window.
CDupDetailDlg::CDupDetailDlg(CEntryList<FileEntry>& group, const CFolderTable& folders, IUserDialogs& dialogs,
                             QWidget* pParent)
    : QDialog(pParent),
      m_pGroup(&group),
      m_folders(folders),
      m_dialogs(dialogs),
      m_controls(BuildDialog(*this, LoadDialogTemplate(kDetailDialogId)))
{
    m_pList = m_controls.Get<QListView>(DetailWindowIds::kFileList);
    m_pMoveButton = m_controls.Get<QPushButton>(DetailWindowIds::kMoveToTrash);
    m_pList->setModel(&m_lines);
    m_pList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The view does not own its delegate; having the list as parent gets it deleted.
    m_pList->setItemDelegate(new CCutLineTipDelegate(m_pList));
    // A path cut at its end would lose the file's name, the part that matters.
    m_pList->setTextElideMode(Qt::ElideMiddle);
    connect(m_pList, &QListView::doubleClicked, this, &CDupDetailDlg::OnOpenFile);
    new CEnterKeyAction(*m_pList, [this] { OnOpenFile(); });
    connect(m_controls.Get<QPushButton>(DetailWindowIds::kOpenFolder), &QPushButton::clicked, this,
            &CDupDetailDlg::OnOpenFolder);
    connect(m_pMoveButton, &QPushButton::clicked, this, &CDupDetailDlg::OnMoveToTrash);
    connect(m_controls.Get<QPushButton>(DetailWindowIds::kClose), &QPushButton::clicked, this, &CDupDetailDlg::reject);
    // Comes last, as filling the list sets the focus and needs the controls fetched above.
    OnInitDialog();
}

CDupDetailDlg::~CDupDetailDlg() = default;

void CDupDetailDlg::SetMovesAllowed(bool bAllowed)
{
    m_pMoveButton->setEnabled(bAllowed);
}

// Both the caption and the folder numbers on the lines depend on this flag, so the list is filled
// again.
void CDupDetailDlg::SetFilesHaveCopies(bool bHaveCopies)
{
    m_bHaveCopies = bHaveCopies;
    m_pMoveButton->setVisible(bHaveCopies);
    OnInitDialog();
}

void CDupDetailDlg::OfferSave(const std::function<void()>& save)
{
    auto* pSave = new QAction(QString::fromUtf8(apptexts::kSaveResults), this);
    pSave->setShortcut(QKeySequence::Save);
    // On the window itself, so the shortcut works wherever the focus is; the menu shares the same
    // action.
    addAction(pSave);
    auto* pMenu = new QMenu(m_pList);
    pMenu->setAccessibleName(QString::fromUtf8(apptexts::kDetailMenuName));
    pMenu->addAction(pSave);
    new CContextMenuKeys(*m_pList, *pMenu);
    connect(pSave, &QAction::triggered, this, save);
}

void CDupDetailDlg::OnInitDialog()
{
    m_lines.Clear();
    for (int i = 0; i < m_pGroup->GetCount(); ++i)
        m_lines.Add(ToDisplay(LineOf(*m_pGroup->GetAt(i))), static_cast<uint32_t>(i));
    // Added lines stay queued until this call makes them rows.
    m_lines.Flush();
    setWindowTitle(ToDisplay(m_bHaveCopies ? ListingCaptionFor(*m_pGroup)
                                           : CString::Formatted(texts::kOnlyIn2Caption, m_pGroup->GetCount())));
    m_pList->setAccessibleName(QString::fromUtf8(m_bHaveCopies ? apptexts::kDetailListName : apptexts::kOnlyIn2ListName));
    m_pList->setAccessibleDescription(QString::fromUtf8(apptexts::kDetailListHint));
    // The list is what this window is for; the default button keeps Enter
    // everywhere else.
    m_pList->setFocus();
}

void CDupDetailDlg::OnOpenFile()
{
    // With no line selected this does nothing, while OnOpenFolder shows a message.
    if (const FileEntry* pEntry = SelectedRecord())
        Open(m_folders.FullPathOf(*pEntry), apptexts::kCannotOpenFile, apptexts::kCannotOpenFileCaption);
}

void CDupDetailDlg::OnOpenFolder()
{
    const FileEntry* pEntry = SelectedRecord();
    if (!pEntry) {
        m_dialogs.ShowMessage(this, QString::fromUtf8(apptexts::kNothingToOpen),
                              QString::fromUtf8(apptexts::kNothingToOpenCaption), MessageIcon::Information);
        return;
    }
    Open(m_folders.FolderPathOf(pEntry->nFolder), apptexts::kCannotOpenFolder, apptexts::kCannotOpenFolderCaption);
}

void CDupDetailDlg::OnMoveToTrash()
{
    std::vector<int> selected;
    for (const QModelIndex& index : m_pList->selectionModel()->selectedIndexes())
        selected.push_back(static_cast<int>(m_lines.TagAt(index.row())));
    // The selection comes in no promised order: rows picked as 3 then 1 are handed over as 1, 3.
    std::sort(selected.begin(), selected.end());
    CTrashCommand command(m_dialogs, m_trash);
    // On 0 the list and the selection stay as they are, and no signal goes out.
    if (command.Run(this, *m_pGroup, m_folders, selected, m_bHaveCopies) == 0)
        return;
    // Lines are tagged with positions in the group, which moved up.
    m_pList->selectionModel()->clear();
    OnInitDialog();
    emit GroupChanged();
}

void CDupDetailDlg::Open(const CString& strPath, const char* pszFailedText, const char* pszFailedCaption)
{
    m_dialogs.OpenWithDesktop(this, FileUrlFor(strPath), QString::fromUtf8(pszFailedText).arg(ToDisplayName(strPath)),
                              QString::fromUtf8(pszFailedCaption));
}

// The member's path in its folder; in a group across two folders, after
// the number of that folder.
CString CDupDetailDlg::LineOf(const FileEntry& entry) const
{
    const CString strPath = m_folders.RelativePathOf(entry);
    // Without a second folder, or when the files have no copies, a folder number would tell the
    // lines nothing apart.
    if (!m_folders.HasSecondRoot() || !m_bHaveCopies)
        return strPath;
    CString strLine(m_folders.SideOf(entry) == 1 ? texts::kSide1Prefix : texts::kSide2Prefix);
    strLine += strPath.view();
    return strLine;
}

// Gives null when nothing is selected. With several lines selected it takes the first the
// selection model reports, which need not be the topmost. The pointer leads into the group, so use
// it before the group changes.
const FileEntry* CDupDetailDlg::SelectedRecord() const
{
    const QModelIndexList selected = m_pList->selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return nullptr;
    return m_pGroup->GetAt(static_cast<int>(m_lines.TagAt(selected.first().row())));
}
