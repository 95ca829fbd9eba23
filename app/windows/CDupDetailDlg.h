#pragma once

#include "CCopyChoices.h"
#include "CDialogBuilder.h"
#include "CEntryList.h"
#include "CFolderTable.h"
#include "CString.h"
#include "CTaggedLineModel.h"
#include "FileEntry.h"
#include "FreedesktopTrash.h"

#include <QDialog>

#include <functional>

class IUserDialogs;
class QListView;
class QPushButton;

// The members of one duplicate group. Opens a file, or the folder holding
// it, with the desktop's own opener, and moves chosen members to the trash
// (CTrashCommand), taking them out of the group. The group and the folder
// table its records name their folders in belong to the main window, which
// keeps them in place while this window is open and learns of a change
// through GroupChanged().
class CDupDetailDlg : public QDialog
{
    Q_OBJECT

public:
    CDupDetailDlg(CEntryList<FileEntry>& group, const CFolderTable& folders, IUserDialogs& dialogs,
                  QWidget* pParent = nullptr);
    ~CDupDetailDlg() override;

    // Greys out the move to the trash (while a run is changing the groups).
    void SetMovesAllowed(bool bAllowed);
    // A list of files that have no copy (a two-folder run's files of
    // folder 2 alone) offers no move at all, and says what it lists.
    void SetFilesHaveCopies(bool bHaveCopies);
    // Opens with the group's chosen copies selected, and keeps what the user
    // selects as its choice. A selection of every member keeps the first
    // out of the choice: a group never has all of its members chosen.
    void EditChoice(CCopyChoices& choices, int nGroup);

    // Offers "Save results..." (Ctrl+S and the list's menu) for what the
    // window lists.
    void OfferSave(const std::function<void()>& save);

signals:
    void GroupChanged();
    void ChoiceChanged();

private:
    void OnInitDialog();
    void OnOpenFile();
    void OnOpenFolder();
    void OnMoveToTrash();
    void Open(const CString& strPath, const char* pszFailedText, const char* pszFailedCaption);
    const FileEntry* SelectedRecord() const;
    std::vector<int> SelectedPositions() const;
    std::vector<int> PositionsGone(const std::vector<FileEntry>& before) const;
    void SelectChoice();
    void KeepSelectionAsChoice();
    CString LineOf(const FileEntry& entry) const;

    CEntryList<FileEntry>* m_pGroup;
    const CFolderTable& m_folders;
    IUserDialogs& m_dialogs;
    CFreedesktopTrash m_trash;
    bool m_bHaveCopies = true;
    CDialogControls m_controls;
    CTaggedLineModel m_lines;
    QListView* m_pList;
    QPushButton* m_pMoveButton;
    CCopyChoices* m_pChoices = nullptr;
    int m_nGroup = -1;
    bool m_bShowingChoice = false; // the selection changes to show the choice, not by the user
};
