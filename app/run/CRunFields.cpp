/*
 * Gathers the window's input fields into one RunRequest and puts folders into them from the
 * picker, a drop or the command line. Both folder fields are CFolderField objects, so a path set
 * here keeps its exact bytes until the text is edited. Read checks the filters before it touches
 * the folders, and returns nothing when they are refused.
 */
#include "CRunFields.h"

#include "AppTexts.h"
#include "CDialogBuilder.h"
#include "CFileFind.h"
#include "ControlIds.h"
#include "DisplayText.h"
#include "FilterFields.h"
#include "IUserDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// The folder the field names, when it is one; otherwise the user's home.
QString PickerStartFolder(const CFolderField& field)
{
    // Path only reads. TakePath could rewrite the field, even if the user then leaves the picker
    // without a choice.
    const CString strPath = field.Path();
    CFileFind finder;
    if (!strPath.IsEmpty() && finder.FindFile(strPath)) {
        // FindFile only starts the search; the entry has to be stepped onto before IsDirectory can
        // answer for it.
        finder.FindNextFile();
        if (finder.IsDirectory())
            return ToDisplay(strPath);
    }
    return QDir::homePath();
}

} // namespace

// Folder 2's edit is held twice: inside m_folder2 for its path, and as a plain widget that Drop
// compares with the drop's target.
CRunFields::CRunFields(const CDialogControls& controls, IUserDialogs& dialogs, QWidget& owner)
    : m_owner(owner),
      m_dialogs(dialogs),
      m_folder1(controls.Get<QLineEdit>(MainWindowIds::kFolder1)),
      m_folder2(controls.Get<QLineEdit>(MainWindowIds::kFolder2)),
      m_pFolder2Edit(controls.Get<QLineEdit>(MainWindowIds::kFolder2)),
      m_pIncludeSubfolders(controls.Get<QCheckBox>(MainWindowIds::kIncludeSubfolders)),
      m_pIncludeSubfolders2(controls.Get<QCheckBox>(MainWindowIds::kIncludeSubfolders2)),
      m_pMinSize(controls.Get<QLineEdit>(MainWindowIds::kMinSize)),
      m_pMinSizeUnit(controls.Get<QComboBox>(MainWindowIds::kMinSizeUnit)),
      m_pExclude(controls.Get<QLineEdit>(MainWindowIds::kExclude))
{
    // The handlers capture this object but are tied to owner, so it must exist for as long as the
    // buttons can be clicked.
    QObject::connect(controls.Get<QPushButton>(MainWindowIds::kPickFolder1), &QPushButton::clicked, &owner,
                     [this] { PickFolder(m_folder1); });
    QObject::connect(controls.Get<QPushButton>(MainWindowIds::kPickFolder2), &QPushButton::clicked, &owner,
                     [this] { PickFolder(m_folder2); });
    SetUpFilterFields(*m_pMinSize, *m_pMinSizeUnit, *m_pExclude, *controls.Get<QLabel>(MainWindowIds::kMinSizeLabel),
                      *controls.Get<QLabel>(MainWindowIds::kExcludeLabel));
}

// A size or pattern that cannot be used is said before any run starts, and
// the results on screen stay.
std::optional<RunRequest> CRunFields::Read()
{
    QString strProblem;
    QString strCaption;
    std::optional<FilterSettings> filters =
        ReadFilterFields({m_pMinSize->text(), m_pMinSizeUnit->currentIndex(), m_pExclude->text()}, strProblem, strCaption);
    if (!filters) {
        m_dialogs.ShowMessage(&m_owner, strProblem, strCaption, MessageIcon::Warning);
        return std::nullopt;
    }
    RunRequest request;
    // TakePath may change what the field shows: "~/Music", unless something by that very name
    // exists, becomes the home folder's path followed by "/Music". After a refused filter the
    // fields therefore still read as typed.
    request.strFolder1 = m_folder1.TakePath();
    request.strFolder2 = m_folder2.TakePath();
    request.bIncludeSubfolders = m_pIncludeSubfolders->isChecked();
    request.bIncludeSubfolders2 = m_pIncludeSubfolders2->isChecked();
    request.filters = std::move(*filters);
    return request;
}

void CRunFields::Fill(const CString& strFolder1, const CString& strFolder2)
{
    // An empty path leaves its field as it is, so either folder can be given alone.
    if (!strFolder1.IsEmpty())
        m_folder1.SetPath(strFolder1);
    if (!strFolder2.IsEmpty())
        m_folder2.SetPath(strFolder2);
}

void CRunFields::Drop(const std::vector<CString>& paths, const QWidget* pDroppedOn)
{
    if (paths.empty())
        return;
    // Several paths are refused as a whole; neither field takes the first of them.
    if (paths.size() >= 2) {
        m_dialogs.ShowMessage(&m_owner, QString::fromUtf8(apptexts::kTooManyDropped),
                              QString::fromUtf8(apptexts::kTooManyDroppedCaption), MessageIcon::Warning);
        return;
    }
    // The drop may land on a child widget inside the edit, hence the ancestor test. A null target,
    // or a drop anywhere else, means folder 1.
    const bool bOnFolder2 = pDroppedOn && (pDroppedOn == m_pFolder2Edit || m_pFolder2Edit->isAncestorOf(pDroppedOn));
    // Whether it is a folder is for Detect to say.
    (bOnFolder2 ? m_folder2 : m_folder1).SetPath(paths.front());
}

void CRunFields::PickFolder(CFolderField& target)
{
    const QString strFolder =
        m_dialogs.PickFolder(&m_owner, QString::fromUtf8(apptexts::kPickFolderTitle), PickerStartFolder(target));
    // An empty answer from the picker keeps the folder the field had.
    if (!strFolder.isEmpty())
        target.SetPath(FromDisplay(strFolder));
}
