#pragma once

#include "CEntryList.h"
#include "CFolderTable.h"
#include "CRunState.h"
#include "CancelSignal.h"
#include "DetectionRun.h"
#include "FileEntry.h"
#include "IRunHost.h"

#include <QObject>
#include <QTimer>

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

// What a window does with the calls of a run on another thread: the host
// operations, run on the window's thread, plus the two things only a
// threaded run has to say.
class IRunWindow : public IRunHost
{
public:
    // A group line with the group it names. The group is complete and the
    // run leaves it alone from now on, so the window may read it while the
    // run goes on.
    virtual void AddGroupLine(const CString& strText, uint32_t nTag, const CEntryList<FileEntry>& group,
                              const CFolderTable& folders) = 0;
    // The run's last call; error holds what escaped it, if anything did.
    virtual void RunEnded(RunOutcome outcome, std::exception_ptr error) = 0;
};

// The user's inputs as the window read them when the run was asked for.
struct RunInputs
{
    CString strFolder1;
    CString strFolder2;
    bool bIncludeSubfolders = false;
    bool bIncludeSubfolders2 = false;
};

// Runs a detection on a thread of its own. Every host operation the run
// makes reaches the window as a call queued for the window's thread, which
// takes it in the order the run made it, so the window stays live while the run goes and
// sees exactly what a run on its own thread would have shown it. A message
// box holds the run until the window has shown and dismissed it.
//
// Threads: the run's thread starts in Start and is joined when the window
// has handled the run's last call (RunEnded), or in the destructor, which
// first abandons the run (it stops at its next check, quietly) and releases
// any wait for the window. The run's thread owns the run state from Start
// until it ends; the window touches only what the calls hand it.
class CRunWorker : public QObject
{
    Q_OBJECT

public:
    using RunProcedure = std::function<RunOutcome(IRunHost&, CCancelSignal&, CRunState&)>;

    CRunWorker(IRunWindow& window, CCancelSignal& cancel, CRunState& state);
    ~CRunWorker() override;
    CRunWorker(const CRunWorker&) = delete;
    CRunWorker& operator=(const CRunWorker&) = delete;

    // The detection run by default; tests put in a run that blocks, throws
    // or goes slowly.
    void SetRunProcedure(RunProcedure run) { m_run = std::move(run); }

    // Called on the window's thread, with no run going.
    void Start(const RunInputs& inputs);
    // Called on the window's thread once RunEnded has reached it.
    void Join();
    bool IsStarted() const { return m_thread.joinable(); }

private:
    class CForwardingHost;

    void RunOnThread(RunInputs inputs);
    // The run's thread queues a call for the window; the window's thread
    // takes the queued calls in order.
    void Queue(std::function<void()> call);
    void QueueAndWait(std::function<void()> call);
    void TakeQueuedCalls();

    IRunWindow& m_window;
    CCancelSignal& m_cancel;
    CRunState& m_state;
    RunProcedure m_run;
    QTimer m_lookTimer;          // the window's thread looks for queued calls
    std::thread m_thread;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_calls;
    bool m_bTaking = false;      // the window's thread is in TakeQueuedCalls (a box may nest another)
    uint64_t m_nRepliesDue = 0;  // calls that hold the run until the window has made them
    uint64_t m_nRepliesMade = 0;
    bool m_bAbort = false;
};
