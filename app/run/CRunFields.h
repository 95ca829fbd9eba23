#pragma once

#include "CFolderField.h"
#include "RunRequest.h"
#include "CString.h"

#include <optional>
#include <vector>

class CDialogControls;
class IUserDialogs;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QWidget;

// The fields a run is asked for with: both folders (typed, picked, dropped
// or given on the command line), their subfolder switches and the filters.
// Reading them makes a run's request; what cannot be used is said there and
// then, and nothing on screen changes.
class CRunFields
{
public:
    CRunFields(const CDialogControls& controls, IUserDialogs& dialogs, QWidget& owner);

    // The request for a run, the folders as the user means them (the fields
    // then show them so); none when a filter cannot be used.
    std::optional<RunRequest> Read();

    // Folders named before the window opened (the command line). Whether
    // they are folders is for Detect to say, as for typed ones.
    void Fill(const CString& strFolder1, const CString& strFolder2);
    // Paths dropped on the window; onto folder 2's field they name folder 2.
    void Drop(const std::vector<CString>& paths, const QWidget* pDroppedOn);

private:
    void PickFolder(CFolderField& target);

    QWidget& m_owner;
    IUserDialogs& m_dialogs;
    CFolderField m_folder1;
    CFolderField m_folder2;
    QLineEdit* m_pFolder2Edit;
    QCheckBox* m_pIncludeSubfolders;
    QCheckBox* m_pIncludeSubfolders2;
    QLineEdit* m_pMinSize;
    QComboBox* m_pMinSizeUnit;
    QLineEdit* m_pExclude;
};
