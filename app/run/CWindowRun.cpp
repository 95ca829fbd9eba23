#include "CWindowRun.h"

#include "AppTexts.h"
#include "CResultList.h"
#include "DisplayText.h"
#include "ErrorText.h"
#include "IUserDialogs.h"
#include "Texts.h"

#include <QApplication>
#include <QLabel>

namespace {

QString FromUtf8(const char* psz)
{
    return QString::fromUtf8(psz);
}

QString SkippedEntryLine(const SkippedEntry& entry)
{
    return ToDisplayName(entry.strPath) + QStringLiteral(": ") + ToDisplay(SystemErrorText(entry.nError)) + u'\n';
}

QString SkippedEntriesText(const CSkippedEntries& skipped)
{
    QString strList;
    for (const SkippedEntry& entry : skipped.First())
        strList += SkippedEntryLine(entry);
    if (skipped.GetCount() > skipped.First().size())
        strList += FromUtf8(apptexts::kSkippedEntriesMore).arg(skipped.GetCount() - skipped.First().size());
    return FromUtf8(apptexts::kSkippedEntries).arg(skipped.GetCount()).arg(strList.trimmed());
}

} // namespace

CWindowRun::CWindowRun(QWidget& owner, CNamedEvent& cancelEvent, IUserDialogs& dialogs, CResultList& list,
                       QLabel& status, Events events)
    : QObject(),
      m_owner(owner),
      m_cancel(cancelEvent),
      m_dialogs(dialogs),
      m_list(list),
      m_status(status),
      m_events(std::move(events)),
      m_worker(std::make_unique<CRunWorker>(*this, m_cancel, m_pState))
{
    // Told on the run's thread; read once the run has ended.
    m_pState->m_skipped.SetListener([this](const SkippedEntry& entry) { m_allSkipped.push_back(entry); });
    m_cancelWatch.setInterval(50);
    connect(&m_cancelWatch, &QTimer::timeout, this, &CWindowRun::WatchForCancel);
    // Before any run there is no progress to tell.
    m_status.clear();
}

CWindowRun::~CWindowRun()
{
    m_worker.reset();
    // Wait cursors of a run that never got to say it was done.
    for (; m_nWaitCursors > 0; --m_nWaitCursors)
        QApplication::restoreOverrideCursor();
}

void CWindowRun::Start(const RunRequest& request)
{
    m_bRunning = true;
    m_bRunFiltered = !request.filters.IsEmpty();
    m_bStopShown = false;
    m_allSkipped.clear();
    m_handedGroups.clear();
    m_pHandedFolders = nullptr;
    m_pHandedOnlyIn2 = nullptr;
    m_cancelWatch.start();
    m_runFolders = {request.strFolder1, request.strFolder2};
    m_worker->Start(request);
}

void CWindowRun::Abandon()
{
    m_cancel.Abandon();
    ShowStopped();
}

const CEntryList<FileEntry>* CWindowRun::HandedGroup(uint32_t nTag) const
{
    if (nTag == CRunState::kOnlyIn2Tag)
        return m_pHandedOnlyIn2;
    return nTag < m_handedGroups.size() ? m_handedGroups[nTag] : nullptr;
}

// The run was asked to stop (a second start, or closing the window): say so
// at once, even while the run is still inside a read that takes its time.
void CWindowRun::ShowStopped()
{
    m_bStopShown = true;
    m_status.setText(FromUtf8(texts::kStatusStopped));
}

void CWindowRun::WatchForCancel()
{
    if (m_bRunning && !m_bStopShown && m_cancel.IsRaised())
        ShowStopped();
}

// --- What a run does to the window ----------------------------------------

void CWindowRun::ClearResultList()
{
    m_list.Clear();
    m_handedGroups.clear();
    m_pHandedOnlyIn2 = nullptr;
    m_events.cleared();
}

void CWindowRun::AddResultLine(const CString& strText, uint32_t nTag)
{
    m_list.Add(ToDisplay(strText), nTag);
}

void CWindowRun::AddGroupLine(const CString& strText, uint32_t nTag, const CEntryList<FileEntry>& group,
                              const CFolderTable& folders)
{
    m_pHandedFolders = &folders;
    if (nTag == CRunState::kOnlyIn2Tag) {
        m_pHandedOnlyIn2 = &group;
    } else {
        if (m_handedGroups.size() <= nTag)
            m_handedGroups.resize(size_t{nTag} + 1, nullptr);
        m_handedGroups[nTag] = &group;
    }
    AddResultLine(strText, nTag);
}

// Once the run was asked to stop, its progress would say it goes on.
void CWindowRun::SetStatusText(const CString& strText)
{
    const QString strStatus = ToDisplay(strText);
    if (m_bStopShown && m_bRunning && strStatus != FromUtf8(texts::kStatusStopped))
        return;
    m_status.setText(strStatus);
}

void CWindowRun::EnableRemoveCommand()
{
    m_events.removable();
}

void CWindowRun::ShowMessage(const CString& strText, const CString& strCaption, MessageIcon icon)
{
    m_list.ShowQueued();
    m_dialogs.ShowMessage(&m_owner, ToDisplay(strText), ToDisplay(strCaption), icon);
}

void CWindowRun::BeginWaitCursor()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ++m_nWaitCursors;
}

void CWindowRun::EndWaitCursor()
{
    if (m_nWaitCursors == 0)
        return;
    QApplication::restoreOverrideCursor();
    --m_nWaitCursors;
}

// The run's last call: everything it did before has reached the window.
void CWindowRun::RunEnded(RunOutcome outcome, std::exception_ptr error)
{
    m_worker->Join();
    m_pState = m_worker->State();
    m_cancelWatch.stop();
    m_list.ShowQueued();
    m_bRunning = false;
    if (!m_events.ended(outcome))
        return;
    // A cancel that came too late to stop the run: it did finish.
    const bool bCompleted = outcome == RunOutcome::Completed || outcome == RunOutcome::CompletedWithSkips;
    if (m_bStopShown && bCompleted && !error)
        m_status.setText(FromUtf8(texts::kStatusCompleted));
    if (error)
        ShowUnexpectedError(error);
    else if (outcome == RunOutcome::CompletedWithSkips)
        ShowSkippedEntries();
}

// The count and the first few in the box, every one in its details.
void CWindowRun::ShowSkippedEntries()
{
    QString strAll;
    for (const SkippedEntry& entry : m_allSkipped)
        strAll += SkippedEntryLine(entry);
    m_dialogs.ShowMessageWithDetails(&m_owner, SkippedEntriesText(m_pState->m_skipped),
                                     FromUtf8(apptexts::kSkippedEntriesCaption), MessageIcon::Warning, strAll.trimmed());
}

// Whatever escaped the run, the window says so and goes on.
void CWindowRun::ShowUnexpectedError(std::exception_ptr error)
{
    QString strWhat;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        strWhat = QString::fromLocal8Bit(e.what());
    } catch (...) {
    }
    m_status.setText(FromUtf8(texts::kStatusStopped));
    m_dialogs.ShowMessage(&m_owner, FromUtf8(apptexts::kUnexpectedError).arg(strWhat).trimmed(),
                          FromUtf8(apptexts::kUnexpectedErrorCaption), MessageIcon::Error);
}
