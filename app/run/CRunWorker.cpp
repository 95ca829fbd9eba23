#include "CRunWorker.h"

#include <chrono>
#include <iterator>
#include <system_error>
#include <utility>

namespace {

// A walk makes a call for every file, faster than any window takes them
// in: past this many calls not yet made the run waits for the window, so a
// window that falls behind never holds a second copy of a big tree.
constexpr size_t kMostQueuedCalls = 65536;
// The window makes calls for this long at a time, then lets its own events
// (painting, clicks) have their turn before it goes on.
constexpr std::chrono::milliseconds kTakingSlice{8};

} // namespace

// The host the run sees on its own thread: every call queued for the window.
class CRunWorker::CForwardingHost : public IRunHost
{
public:
    explicit CForwardingHost(CRunWorker& worker) : m_worker(worker) {}

    void ClearResultList() override
    {
        m_worker.Queue([&window = m_worker.m_window] { window.ClearResultList(); });
    }

    void AddResultLine(const CString& strText, uint32_t nTag) override
    {
        m_worker.Queue([&window = m_worker.m_window, strText, nTag] { window.AddResultLine(strText, nTag); });
    }

    // A group line takes its group along: the group is complete by the
    // time its line is written, and the run never touches it again.
    void AddGroupLine(const CString& strText, uint32_t nTag, const CEntryList<FileEntry>& group,
                      const FolderTablePtr& pFolders) override
    {
        if (group.GetCount() == 0) {
            AddResultLine(strText, nTag);
            return;
        }
        m_worker.Queue([&window = m_worker.m_window, strText, nTag, pGroup = &group, pFolders = pFolders.get()] {
            window.AddGroupLine(strText, nTag, *pGroup, *pFolders);
        });
    }

    void SetStatusText(const CString& strText) override
    {
        m_worker.Queue([&window = m_worker.m_window, strText] { window.SetStatusText(strText); });
    }

    void EnableRemoveCommand() override
    {
        m_worker.Queue([&window = m_worker.m_window] { window.EnableRemoveCommand(); });
    }

    void ShowMessage(const CString& strText, const CString& strCaption, MessageIcon icon) override
    {
        m_worker.QueueAndWait([&window = m_worker.m_window, strText, strCaption, icon] {
            window.ShowMessage(strText, strCaption, icon);
        });
    }

    void BeginWaitCursor() override
    {
        m_worker.Queue([&window = m_worker.m_window] { window.BeginWaitCursor(); });
    }

    void EndWaitCursor() override
    {
        m_worker.Queue([&window = m_worker.m_window] { window.EndWaitCursor(); });
    }

private:
    CRunWorker& m_worker;
};

CRunWorker::CRunWorker(IRunWindow& window, CCancelSignal& cancel, std::shared_ptr<CRunState> pState)
    : m_window(window), m_cancel(cancel), m_pState(std::move(pState)), m_run(RunDetection)
{
    // Queued even when emitted on the window's own thread: a call is never
    // made inside the code that queued it.
    connect(this, &CRunWorker::CallsWaiting, this, &CRunWorker::TakeQueuedCalls, Qt::QueuedConnection);
}

CRunWorker::~CRunWorker()
{
    {
        std::lock_guard lock(m_mutex);
        m_bAbort = true;
    }
    m_cancel.Abandon();
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void CRunWorker::Start(const RunRequest& request)
{
    m_taken.clear();
    {
        std::lock_guard lock(m_mutex);
        m_waiting.clear();
        m_nTaken = 0;
        m_nRepliesDue = m_nRepliesMade = 0;
    }
    try {
        m_thread = std::thread(&CRunWorker::RunOnThread, this, request);
    } catch (const std::system_error&) {
        // No thread to be had: the run ends before it began, and says why.
        Queue([this, error = std::current_exception()] { m_window.RunEnded(RunOutcome::Cancelled, error); });
    }
}

void CRunWorker::Join()
{
    if (m_thread.joinable())
        m_thread.join();
}

void CRunWorker::RunOnThread(RunRequest request)
{
    RunOutcome outcome = RunOutcome::Cancelled;
    std::exception_ptr error;
    try {
        // The run's state is the run's own from Start on.
        CForwardingHost host(*this);
        outcome = RunApart(host, m_cancel, request, m_pState, m_run);
    } catch (...) {
        error = std::current_exception();
    }
    Queue([this, outcome, error] { m_window.RunEnded(outcome, error); });
}

void CRunWorker::Queue(Call call)
{
    bool bPost = false;
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_bAbort || m_waiting.size() + m_nTaken < kMostQueuedCalls; });
        if (m_bAbort)
            return;
        m_waiting.push_back(std::move(call));
        bPost = !std::exchange(m_bPosted, true);
    }
    // Outside the lock: the toolkit takes locks of its own to post.
    if (bPost)
        emit CallsWaiting();
}

void CRunWorker::QueueAndWait(Call call)
{
    uint64_t nReply = 0;
    {
        std::lock_guard lock(m_mutex);
        nReply = ++m_nRepliesDue;
    }
    Queue([this, call = std::move(call), nReply] {
        call();
        {
            std::lock_guard lock(m_mutex);
            m_nRepliesMade = nReply;
        }
        m_changed.notify_all();
    });
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this, nReply] { return m_bAbort || m_nRepliesMade >= nReply; });
}

void CRunWorker::TakeQueuedCalls()
{
    {
        std::lock_guard lock(m_mutex);
        m_bPosted = false;
        std::move(m_waiting.begin(), m_waiting.end(), std::back_inserter(m_taken));
        m_waiting.clear();
        m_nTaken = m_taken.size();
    }
    // A box shown by one of the calls lets the window's events run, this
    // among them: the calls after the box wait for it, in order, and the
    // take that showed it goes on with them.
    if (m_bTaking)
        return;
    MakeTakenCalls();
    PostIfCallsRemain();
}

void CRunWorker::MakeTakenCalls()
{
    m_bTaking = true;
    const auto end = std::chrono::steady_clock::now() + kTakingSlice;
    while (!m_taken.empty() && std::chrono::steady_clock::now() < end) {
        const Call call = std::move(m_taken.front());
        m_taken.pop_front();
        call();
    }
    m_bTaking = false;
    {
        std::lock_guard lock(m_mutex);
        m_nTaken = m_taken.size();
    }
    // A run waiting for room goes on.
    m_changed.notify_all();
}

// What the slice left, or what came while a box was open, gets a post of
// its own, behind the events that have waited meanwhile.
void CRunWorker::PostIfCallsRemain()
{
    bool bPost = false;
    {
        std::lock_guard lock(m_mutex);
        if (!m_taken.empty() || !m_waiting.empty())
            bPost = !std::exchange(m_bPosted, true);
    }
    if (bPost)
        emit CallsWaiting();
}
