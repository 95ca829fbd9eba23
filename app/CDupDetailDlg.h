#pragma once

#include "CDialogBuilder.h"
#include "CEntryList.h"
#include "CFolderTable.h"
#include "CString.h"
#include "CTaggedLineModel.h"
#include "FileEntry.h"

#include <QDialog>

class IUserDialogs;
class QListView;

// The members of one duplicate group. Opens a file, or the folder holding
// it, with the desktop's own opener. It only reads the group and the folder
// table its records name their folders in, which the main window owns and
// keeps in place while this window is open.
class CDupDetailDlg : public QDialog
{
    Q_OBJECT

public:
    CDupDetailDlg(const CEntryList<FileEntry>& group, const CFolderTable& folders, IUserDialogs& dialogs,
                  QWidget* pParent = nullptr);
    ~CDupDetailDlg() override;

private:
    void OnInitDialog();
    void OnOpenFile();
    void OnOpenFolder();
    void Open(const CString& strPath, const char* pszFailedText, const char* pszFailedCaption);
    const FileEntry* SelectedRecord() const;

    const CEntryList<FileEntry>* m_pGroup;
    const CFolderTable& m_folders;
    IUserDialogs& m_dialogs;
    CDialogControls m_controls;
    CTaggedLineModel m_lines;
    QListView* m_pList;
};
