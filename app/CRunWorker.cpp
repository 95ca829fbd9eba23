#include "CRunWorker.h"


#include <chrono>
#include <system_error>
#include <utility>

namespace {

// A walk makes a call for every file, faster than any window takes them
// in: past this many waiting calls the run waits for the window, so a
// window that falls behind never holds a second copy of a big tree.
constexpr size_t kMostQueuedCalls = 65536;
// The window takes queued calls for this long at a time, then lets its
// own events (painting, clicks) have their turn.
constexpr std::chrono::milliseconds kTakingSlice{8};
// How often the window looks for queued calls while a run goes. The run's
// thread never calls into the toolkit: the calls wait in a queue of ours,
// guarded by a lock of ours, and the window fetches them.
constexpr std::chrono::milliseconds kLookInterval{5};

} // namespace

// The host the run sees on its own thread: the inputs as they were read
// when the run was asked for, everything else queued for the window.
class CRunWorker::CForwardingHost : public IRunHost
{
public:
    CForwardingHost(CRunWorker& worker, RunInputs inputs) : m_worker(worker), m_inputs(std::move(inputs)) {}

    CString ReadFolder1() override { return m_inputs.strFolder1; }
    CString ReadFolder2() override { return m_inputs.strFolder2; }
    bool ReadIncludeSubfolders() override { return m_inputs.bIncludeSubfolders; }
    bool ReadIncludeSubfolders2() override { return m_inputs.bIncludeSubfolders2; }

    void ClearResultList() override
    {
        m_worker.Queue([&window = m_worker.m_window] { window.ClearResultList(); });
    }

    // A group line takes its group along: the group is complete by the
    // time its line is written, and the run never touches it again.
    void AddResultLine(const CString& strText, uint32_t nTag) override
    {
        const CRunState& state = m_worker.m_state;
        const CEntryList<FileEntry>* pGroup = !state.m_bGroupLinesShown ? nullptr
                                              : nTag == CRunState::kOnlyIn2Tag ? &state.m_onlyIn2
                                                                               : state.m_groups.Find(static_cast<int>(nTag));
        IRunWindow& window = m_worker.m_window;
        if (pGroup && pGroup->GetCount() > 0) {
            const CFolderTable* pFolders = &state.m_groups.Folders();
            m_worker.Queue([&window, strText, nTag, pGroup, pFolders] {
                window.AddGroupLine(strText, nTag, *pGroup, *pFolders);
            });
            return;
        }
        m_worker.Queue([&window, strText, nTag] { window.AddResultLine(strText, nTag); });
    }

    // The window shows what reaches it as soon as it has taken it in.
    void RepaintResultList() override {}
    void RepaintStatus() override {}
    void DispatchWaitingMessages() override {}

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
    RunInputs m_inputs;
};

CRunWorker::CRunWorker(IRunWindow& window, CCancelSignal& cancel, CRunState& state)
    : m_window(window), m_cancel(cancel), m_state(state), m_run(RunDetection)
{
    m_lookTimer.setInterval(kLookInterval);
    connect(&m_lookTimer, &QTimer::timeout, this, &CRunWorker::TakeQueuedCalls);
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

void CRunWorker::Start(const RunInputs& inputs)
{
    {
        std::lock_guard lock(m_mutex);
        m_calls.clear();
        m_nRepliesDue = m_nRepliesMade = 0;
    }
    m_lookTimer.start();
    try {
        m_thread = std::thread(&CRunWorker::RunOnThread, this, inputs);
    } catch (const std::system_error&) {
        // No thread to be had: the run ends before it began, and says why.
        Queue([this, error = std::current_exception()] { m_window.RunEnded(RunOutcome::Cancelled, error); });
    }
}

void CRunWorker::Join()
{
    m_lookTimer.stop();
    if (m_thread.joinable())
        m_thread.join();
}

void CRunWorker::RunOnThread(RunInputs inputs)
{
    RunOutcome outcome = RunOutcome::Cancelled;
    std::exception_ptr error;
    try {
        CForwardingHost host(*this, std::move(inputs));
        outcome = m_run(host, m_cancel, m_state);
    } catch (...) {
        error = std::current_exception();
    }
    Queue([this, outcome, error] { m_window.RunEnded(outcome, error); });
}

void CRunWorker::Queue(std::function<void()> call)
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_bAbort || m_calls.size() < kMostQueuedCalls; });
    if (!m_bAbort)
        m_calls.push_back(std::move(call));
}

void CRunWorker::QueueAndWait(std::function<void()> call)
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
    // A box shown by one of the calls lets the window's events run, this
    // among them: the calls after it wait for the box, in order.
    if (m_bTaking)
        return;
    m_bTaking = true;
    // The rest waits for the next look.
    const auto end = std::chrono::steady_clock::now() + kTakingSlice;
    while (std::chrono::steady_clock::now() < end) {
        std::function<void()> call;
        {
            std::lock_guard lock(m_mutex);
            if (m_calls.empty())
                break;
            call = std::move(m_calls.front());
            m_calls.pop_front();
        }
        m_changed.notify_all();
        call();
    }
    m_bTaking = false;
}
