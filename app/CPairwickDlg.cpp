#include "CPairwickDlg.h"

#include "AppIcon.h"
#include "AppTexts.h"
#include "CDupDetailDlg.h"
#include "DetectionRun.h"
#include "DisplayText.h"
#include "ErrorText.h"
#include "IUserDialogs.h"

#include <QApplication>
#include <QCheckBox>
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

constexpr int kDetectButton = 1;
constexpr int kCloseButton = 2;
constexpr int kFolder1Edit = 1000;
constexpr int kFolder2Edit = 1001;
constexpr int kResultList = 1002;
constexpr int kPickFolder1Button = 1003;
constexpr int kPickFolder2Button = 1004;
constexpr int kIncludeSubfoldersCheck = 1006;
constexpr int kStatusLabel = 1008;
constexpr int kRemoveButton = 1009;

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

} // namespace

CPairwickDlg::CPairwickDlg(CNamedEvent& cancelEvent, IUserDialogs& dialogs, QWidget* pParent)
    : QDialog(pParent),
      m_cancel(cancelEvent),
      m_dialogs(dialogs),
      m_hIcon(LoadAppIcon()),
      m_controls(BuildDialog(*this, LoadDialogTemplate(kMainDialogId))),
      m_folder1(m_controls.Get<QLineEdit>(kFolder1Edit)),
      m_folder2(m_controls.Get<QLineEdit>(kFolder2Edit)),
      m_pIncludeSubfolders(m_controls.Get<QCheckBox>(kIncludeSubfoldersCheck)),
      m_pResultList(m_controls.Get<QListView>(kResultList)),
      m_pStatus(m_controls.Get<QLabel>(kStatusLabel)),
      m_pRemoveButton(m_controls.Get<QPushButton>(kRemoveButton))
{
    m_pResultList->setModel(&m_lines);

    connect(m_controls.Get<QPushButton>(kPickFolder1Button), &QPushButton::clicked, this,
            [this] { OnPickFolder(m_folder1); });
    connect(m_controls.Get<QPushButton>(kPickFolder2Button), &QPushButton::clicked, this,
            [this] { OnPickFolder(m_folder2); });
    connect(m_controls.Get<QPushButton>(kDetectButton), &QPushButton::clicked, this, &CPairwickDlg::OnDetect);
    connect(m_pResultList, &QListView::doubleClicked, this, &CPairwickDlg::OnOpenGroupDetail);
    connect(m_pRemoveButton, &QPushButton::clicked, this, &CPairwickDlg::OnRemoveSelectedLine);
    connect(m_controls.Get<QPushButton>(kCloseButton), &QPushButton::clicked, this, &CPairwickDlg::reject);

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
    const QString strFolder = m_dialogs.PickFolder(this, FromUtf8(apptexts::kPickFolderTitle));
    if (!strFolder.isEmpty())
        target.SetPath(FromDisplay(strFolder));
}

void CPairwickDlg::OnDetect()
{
    if (m_bRunning)
        return;
    {
        CFlagScope running(m_bRunning);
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
    const CEntryList<FileEntry>* pGroup = m_state.FindGroupForTag(m_lines.TagAt(nRow));
    if (!pGroup)
        return;
    CDupDetailDlg detail(*pGroup, m_state.m_strFolder, m_dialogs);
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
