/*
 * Lists the files of one group and lets the user open them, open their folders or move them to the
 * trash. OnInitDialog fills the list and tags each line with its position in the group; selections
 * are read back through those tags, so the list must be refilled whenever the group changes. Once
 * EditChoice is called, the selection and a CCopyChoices owned elsewhere follow each other, and
 * m_bShowingChoice keeps the dialog's own selection changes from being written back as the user's.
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
#include <QItemSelection>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QUrl>

#include <algorithm>

// The group is held by pointer: it must outlive the dialog, and a move to the trash changes the
// caller's own list.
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
    // Setting the model gives the view its selection model, so this comes before anything that
    // uses selectionModel().
    m_pList->setModel(&m_lines);
    m_pList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_pList->setItemDelegate(new CCutLineTipDelegate(m_pList));
    // A path cut at its end would lose the file's name, the part that matters.
    m_pList->setTextElideMode(Qt::ElideMiddle);
    connect(m_pList, &QListView::doubleClicked, this, &CDupDetailDlg::OnOpenFile);
    new CEnterKeyAction(*m_pList, [this] { OnOpenFile(); });
    connect(m_controls.Get<QPushButton>(DetailWindowIds::kOpenFolder), &QPushButton::clicked, this,
            &CDupDetailDlg::OnOpenFolder);
    connect(m_pMoveButton, &QPushButton::clicked, this, &CDupDetailDlg::OnMoveToTrash);
    connect(m_controls.Get<QPushButton>(DetailWindowIds::kClose), &QPushButton::clicked, this, &CDupDetailDlg::reject);
    OnInitDialog();
}

CDupDetailDlg::~CDupDetailDlg() = default;

void CDupDetailDlg::SetMovesAllowed(bool bAllowed)
{
    m_pMoveButton->setEnabled(bAllowed);
}

void CDupDetailDlg::SetFilesHaveCopies(bool bHaveCopies)
{
    // The flag decides the caption, the accessible name and the folder prefix of each line, hence
    // the refill.
    m_bHaveCopies = bHaveCopies;
    m_pMoveButton->setVisible(bHaveCopies);
    OnInitDialog();
}

void CDupDetailDlg::EditChoice(CCopyChoices& choices, int nGroup)
{
    // Only the address is kept, so the choices must outlive their use here. The stored choice is
    // shown before the signal is connected, so showing it does not count as an edit.
    m_pChoices = &choices;
    m_nGroup = nGroup;
    SelectChoice();
    connect(m_pList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CDupDetailDlg::KeepSelectionAsChoice);
}

void CDupDetailDlg::SelectChoice()
{
    m_bShowingChoice = true;
    QItemSelection selection;
    // binary_search needs ascending positions, which is how KeepSelectionAsChoice stores them.
    const std::vector<int>& chosen = m_pChoices->Of(m_nGroup);
    for (int nRow = 0; nRow < m_lines.rowCount(); ++nRow)
        if (std::binary_search(chosen.begin(), chosen.end(), static_cast<int>(m_lines.TagAt(nRow))))
            selection.select(m_lines.index(nRow, 0), m_lines.index(nRow, 0));
    m_pList->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    // NoUpdate moves the focus frame to the first chosen line and leaves the selection as it was
    // just set.
    if (!selection.isEmpty())
        m_pList->selectionModel()->setCurrentIndex(selection.first().topLeft(), QItemSelectionModel::NoUpdate);
    m_bShowingChoice = false;
}

void CDupDetailDlg::KeepSelectionAsChoice()
{
    if (m_bShowingChoice || !m_pChoices)
        return;
    std::vector<int> chosen = SelectedPositions();
    // A choice must leave one member in place, so selecting everything drops the lowest position:
    // in a group of three, 0, 1, 2 is stored as 1, 2. The selection in the list is not changed
    // here.
    if (static_cast<int>(chosen.size()) == m_pGroup->GetCount())
        chosen.erase(chosen.begin());
    m_pChoices->Set(m_nGroup, std::move(chosen));
    emit ChoiceChanged();
}

void CDupDetailDlg::OfferSave(const std::function<void()>& save)
{
    auto* pSave = new QAction(QString::fromUtf8(apptexts::kSaveResults), this);
    pSave->setShortcut(QKeySequence::Save);
    // Adding the action to the dialog as well as the menu lets the shortcut work while the menu is
    // closed.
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
    // The selection and a copy of the members are taken before the command runs, because it
    // changes the group that both describe.
    const std::vector<int> selected = SelectedPositions();
    std::vector<FileEntry> before;
    for (int i = 0; i < m_pGroup->GetCount(); ++i)
        before.push_back(*m_pGroup->GetAt(i));
    CTrashCommand command(m_dialogs, m_trash);
    if (command.Run(this, *m_pGroup, m_folders, selected, m_bHaveCopies) == 0)
        return;
    // Lines are tagged with positions in the group, which moved up; so
    // are the chosen copies that stayed.
    m_bShowingChoice = true;
    // Clearing the selection and refilling the list happen under the flag; otherwise the emptied
    // selection would be stored as the group's new choice.
    m_pList->selectionModel()->clear();
    OnInitDialog();
    m_bShowingChoice = false;
    if (m_pChoices) {
        // The choices are renumbered first, since SelectChoice looks their positions up among the
        // refilled lines.
        m_pChoices->MembersLeft(m_nGroup, PositionsGone(before));
        SelectChoice();
        emit ChoiceChanged();
    }
    emit GroupChanged();
}

// The positions, in the group as it was, of the members that left it; the
// others kept their order.
std::vector<int> CDupDetailDlg::PositionsGone(const std::vector<FileEntry>& before) const
{
    // Walks the old list with one cursor into the new one. If A, B, C, D became A, C, then A and C
    // match in turn and advance the cursor, while B and D do not, giving 1 and 3.
    std::vector<int> gone;
    int nStayed = 0;
    for (int i = 0; i < static_cast<int>(before.size()); ++i) {
        const FileEntry& member = before[static_cast<size_t>(i)];
        const FileEntry* pStayed = nStayed < m_pGroup->GetCount() ? m_pGroup->GetAt(nStayed) : nullptr;
        // Names are compared as pointers, not as text, so this relies on a staying member keeping
        // the same name pointer.
        if (pStayed && pStayed->pszName == member.pszName && pStayed->nFolder == member.nFolder)
            ++nStayed;
        else
            gone.push_back(i);
    }
    return gone;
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
    if (!m_folders.HasSecondRoot() || !m_bHaveCopies)
        return strPath;
    CString strLine(m_folders.SideOf(entry) == 1 ? texts::kSide1Prefix : texts::kSide2Prefix);
    strLine += strPath.view();
    return strLine;
}

std::vector<int> CDupDetailDlg::SelectedPositions() const
{
    std::vector<int> positions;
    for (const QModelIndex& index : m_pList->selectionModel()->selectedIndexes())
        positions.push_back(static_cast<int>(m_lines.TagAt(index.row())));
    // Qt promises no order for selectedIndexes(). Sorting makes the first element the lowest
    // position and allows the binary search in SelectChoice.
    std::sort(positions.begin(), positions.end());
    return positions;
}

const FileEntry* CDupDetailDlg::SelectedRecord() const
{
    const QModelIndexList selected = m_pList->selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return nullptr;
    // With several lines selected, this takes whichever index Qt lists first, not necessarily the
    // topmost. The record belongs to the group, so use it before the group changes.
    return m_pGroup->GetAt(static_cast<int>(m_lines.TagAt(selected.first().row())));
}
