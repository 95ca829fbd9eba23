#include "CPairwickDlg.h"

#include "AppIcon.h"
#include "AppTexts.h"
#include "CCutLineTipDelegate.h"
#include "CDupDetailDlg.h"
#include "CFileFind.h"
#include "ControlIds.h"
#include "DetectionRun.h"
#include "DisplayText.h"
#include "ErrorText.h"
#include "GroupLineUpdate.h"
#include "IUserDialogs.h"
#include "SaveResultsCommand.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>

namespace {

QString FromUtf8(const char* psz)
{
    return QString::fromUtf8(psz);
}

std::vector<CString> LocalPathsOf(const QMimeData& mimeData)
{
    std::vector<CString> paths;
    for (const QUrl& url : mimeData.urls())
        if (url.isLocalFile())
            paths.push_back(LocalPathBytesOf(url));
    return paths;
}

QString SkippedEntriesText(const CSkippedEntries& skipped)
{
    QString strList;
    for (const SkippedEntry& entry : skipped.First())
        strList += ToDisplay(entry.strPath) + QStringLiteral(": ") + ToDisplay(SystemErrorText(entry.nError)) + u'\n';
    if (skipped.GetCount() > skipped.First().size())
        strList += FromUtf8(apptexts::kSkippedEntriesMore).arg(skipped.GetCount() - skipped.First().size());
    return FromUtf8(apptexts::kSkippedEntries).arg(skipped.GetCount()).arg(strList.trimmed());
}

// Clears a flag on every way out of a scope.
class CFlagScope
{
public:
    explicit CFlagScope(bool& bFlag) : m_bFlag(bFlag) { m_bFlag = true; }
    ~CFlagScope() { m_bFlag = false; }
    CFlagScope(const CFlagScope&) = delete;
    CFlagScope& operator=(const CFlagScope&) = delete;

private:
    bool& m_bFlag;
};

// Shows Detect disabled for a scope. Focus on it goes to a parking widget
// meanwhile, not on to the next button, which would become the default
// button and take Enter; it comes back afterwards.
class CDisabledScope
{
public:
    CDisabledScope(QWidget& control, QWidget& parking)
        : m_control(control), m_parking(parking), m_bHadFocus(control.hasFocus())
    {
        if (m_bHadFocus)
            m_parking.setFocus();
        m_control.setEnabled(false);
    }
    ~CDisabledScope()
    {
        m_control.setEnabled(true);
        if (m_bHadFocus && m_parking.hasFocus())
            m_control.setFocus();
    }
    CDisabledScope(const CDisabledScope&) = delete;
    CDisabledScope& operator=(const CDisabledScope&) = delete;

private:
    QWidget& m_control;
    QWidget& m_parking;
    bool m_bHadFocus;
};

} // namespace

CPairwickDlg::CPairwickDlg(CNamedEvent& cancelEvent, IUserDialogs& dialogs, QWidget* pParent)
    : QDialog(pParent),
      m_cancel(cancelEvent),
      m_dialogs(dialogs),
      m_hIcon(LoadAppIcon()),
      m_controls(BuildDialog(*this, LoadDialogTemplate(kMainDialogId))),
      m_folder1(m_controls.Get<QLineEdit>(MainWindowIds::kFolder1)),
      m_folder2(m_controls.Get<QLineEdit>(MainWindowIds::kFolder2)),
      m_pIncludeSubfolders(m_controls.Get<QCheckBox>(MainWindowIds::kIncludeSubfolders)),
      m_pResultList(m_controls.Get<QListView>(MainWindowIds::kResultList)),
      m_pStatus(m_controls.Get<QLabel>(MainWindowIds::kStatus)),
      m_pRemoveButton(m_controls.Get<QPushButton>(MainWindowIds::kRemoveLine)),
      m_pDetectButton(m_controls.Get<QPushButton>(MainWindowIds::kDetect))
{
    m_pResultList->setModel(&m_lines);
    m_pResultList->setItemDelegate(new CCutLineTipDelegate(m_pResultList));

    connect(m_controls.Get<QPushButton>(MainWindowIds::kPickFolder1), &QPushButton::clicked, this,
            [this] { OnPickFolder(m_folder1); });
    connect(m_controls.Get<QPushButton>(MainWindowIds::kPickFolder2), &QPushButton::clicked, this,
            [this] { OnPickFolder(m_folder2); });
    connect(m_pDetectButton, &QPushButton::clicked, this, &CPairwickDlg::OnDetect);
    connect(m_pResultList, &QListView::doubleClicked, this, &CPairwickDlg::OnOpenGroupDetail);
    connect(m_pRemoveButton, &QPushButton::clicked, this, &CPairwickDlg::OnRemoveSelectedLine);
    connect(m_controls.Get<QPushButton>(MainWindowIds::kClose), &QPushButton::clicked, this, &CPairwickDlg::reject);

    // Save results: the result list's context menu, and Ctrl+S anywhere in the window.
    auto* pSave = new QAction(FromUtf8(apptexts::kSaveResults), this);
    pSave->setShortcut(QKeySequence::Save);
    addAction(pSave);
    m_pResultList->addAction(pSave);
    m_pResultList->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(pSave, &QAction::triggered, this, &CPairwickDlg::OnSaveResults);

    OnInitDialog();
}

CPairwickDlg::~CPairwickDlg() = default;

void CPairwickDlg::OnInitDialog()
{
    setWindowIcon(m_hIcon);
    m_pRemoveButton->setEnabled(false);
}

// --- Commands -------------------------------------------------------------

void CPairwickDlg::OnPickFolder(CFolderField& target)
{
    const QString strFolder =
        m_dialogs.PickFolder(this, FromUtf8(apptexts::kPickFolderTitle), PickerStartFolder(target));
    if (!strFolder.isEmpty())
        target.SetPath(FromDisplay(strFolder));
}

void CPairwickDlg::OnDetect()
{
    if (m_bRunning)
        return;
    {
        CFlagScope running(m_bRunning);
        CDisabledScope detectRefused(*m_pDetectButton, *m_pResultList);
        const RunOutcome outcome = RunDetection(*this, m_cancel, m_state);
        ShowQueuedOutput();
        if (outcome == RunOutcome::CompletedWithSkips && !m_bCloseWhenRunEnds)
            m_dialogs.ShowMessage(this, SkippedEntriesText(m_state.m_skipped), FromUtf8(apptexts::kSkippedEntriesCaption),
                                  MessageIcon::Warning);
    }
    if (m_bCloseWhenRunEnds)
        QDialog::reject();
}

void CPairwickDlg::OnOpenGroupDetail()
{
    const int nRow = SelectedRow();
    if (nRow < 0)
        return;
    const uint32_t nTag = m_lines.TagAt(nRow);
    CEntryList<FileEntry>* pGroup = m_state.FindGroupForTag(nTag);
    if (!pGroup)
        return;
    CDupDetailDlg detail(*pGroup, m_state.m_groups.Folders(), m_dialogs);
    detail.SetMovesAllowed(!m_bRunning);
    connect(&detail, &CDupDetailDlg::GroupChanged, this, [this, nTag, pGroup] { ShowGroupChange(m_lines, nTag, *pGroup); });
    detail.exec();
}

void CPairwickDlg::OnDropFiles(const std::vector<CString>& paths)
{
    if (paths.empty())
        return;
    if (paths.size() >= 2) {
        m_dialogs.ShowMessage(this, FromUtf8(apptexts::kTooManyDropped), FromUtf8(apptexts::kTooManyDroppedCaption),
                              MessageIcon::Warning);
        return;
    }
    // Whether it is a folder is for Detect to say.
    m_folder1.SetPath(paths.front());
}

void CPairwickDlg::OnRemoveSelectedLine()
{
    const int nRow = SelectedRow();
    if (nRow < 0) {
        m_dialogs.ShowMessage(this, FromUtf8(apptexts::kNothingToRemove), FromUtf8(apptexts::kNothingToRemoveCaption),
                              MessageIcon::Warning);
        return;
    }
    m_lines.RemoveLine(nRow);
    // The list keeps a current row and would select the next line, which
    // a second click would then remove unasked.
    m_pResultList->selectionModel()->clear();
}

void CPairwickDlg::OnSaveResults()
{
    SaveResults(this, m_dialogs, m_state, m_bRunning);
}

// Escape, the close button and the window's close box all come here.
void CPairwickDlg::reject()
{
    if (!m_bRunning) {
        QDialog::reject();
        return;
    }
    m_bCloseWhenRunEnds = true;
    m_cancel.Abandon();
}

// --- Window events --------------------------------------------------------

void CPairwickDlg::showEvent(QShowEvent* pEvent)
{
    m_registry.Register();
    QDialog::showEvent(pEvent);
}

void CPairwickDlg::hideEvent(QHideEvent* pEvent)
{
    // A minimised window is still there for a second start to find.
    if (!pEvent->spontaneous())
        m_registry.Unregister();
    QDialog::hideEvent(pEvent);
}

void CPairwickDlg::dragEnterEvent(QDragEnterEvent* pEvent)
{
    if (pEvent->mimeData()->hasUrls())
        pEvent->acceptProposedAction();
}

void CPairwickDlg::dropEvent(QDropEvent* pEvent)
{
    pEvent->acceptProposedAction();
    OnDropFiles(LocalPathsOf(*pEvent->mimeData()));
}

// --- Host operations ------------------------------------------------------

CString CPairwickDlg::ReadFolder1()
{
    return m_folder1.Path();
}

CString CPairwickDlg::ReadFolder2()
{
    return m_folder2.Path();
}

bool CPairwickDlg::ReadIncludeSubfolders()
{
    return m_pIncludeSubfolders->isChecked();
}

void CPairwickDlg::ClearResultList()
{
    m_lines.Clear();
    m_listPacer.Reset();
}

void CPairwickDlg::AddResultLine(const CString& strText, uint32_t nTag)
{
    m_lines.Add(ToDisplay(strText), nTag);
}

void CPairwickDlg::RepaintResultList()
{
    KeepWindowLive();
}

void CPairwickDlg::SetStatusText(const CString& strText)
{
    m_queuedStatus = ToDisplay(strText);
}

void CPairwickDlg::RepaintStatus()
{
    KeepWindowLive();
}

void CPairwickDlg::EnableRemoveCommand()
{
    m_pRemoveButton->setEnabled(true);
}

void CPairwickDlg::ShowMessage(const CString& strText, const CString& strCaption, MessageIcon icon)
{
    ShowQueuedOutput();
    m_dialogs.ShowMessage(this, ToDisplay(strText), ToDisplay(strCaption), icon);
}

void CPairwickDlg::DispatchWaitingMessages()
{
    TakeWindowTurn();
}

void CPairwickDlg::BeginWaitCursor()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

void CPairwickDlg::EndWaitCursor()
{
    QApplication::restoreOverrideCursor();
}

// --- Helpers --------------------------------------------------------------

// The folder the field names, when it is one; otherwise the user's home.
QString CPairwickDlg::PickerStartFolder(const CFolderField& field)
{
    const CString strPath = field.Path();
    CFileFind finder;
    if (!strPath.IsEmpty() && finder.FindFile(strPath)) {
        finder.FindNextFile();
        if (finder.IsDirectory())
            return ToDisplay(strPath);
    }
    return QDir::homePath();
}

int CPairwickDlg::SelectedRow() const
{
    const QModelIndexList selected = m_pResultList->selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.first().row();
}

// Called for every line and status of a run: shows what has queued up and
// handles the window's events once a frame, so the window paints, answers
// clicks and never looks hung.
void CPairwickDlg::KeepWindowLive()
{
    if (m_framePacer.IsFrameDue())
        TakeWindowTurn();
}

// The status as it stands and the window's events every time; the queued
// lines only when the list is due for them, since taking them in costs the
// view a relayout of the whole list.
void CPairwickDlg::TakeWindowTurn()
{
    const auto start = CListRefreshPacer::Clock::now();
    const bool bRefreshList = m_lines.HasQueuedLines() && m_listPacer.IsDue();
    if (bRefreshList)
        m_lines.Flush();
    ShowQueuedStatus();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (bRefreshList)
        m_listPacer.Refreshed(start);
}

// Everything at once: before a box, and when a run ends.
void CPairwickDlg::ShowQueuedOutput()
{
    m_lines.Flush();
    ShowQueuedStatus();
}

void CPairwickDlg::ShowQueuedStatus()
{
    if (m_queuedStatus) {
        m_pStatus->setText(*m_queuedStatus);
        m_queuedStatus.reset();
    }
}
