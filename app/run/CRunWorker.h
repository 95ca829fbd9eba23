#pragma once

#include "CRunState.h"
#include "CancelSignal.h"
#include "DetectionRun.h"
#include "IRunHost.h"
#include "IRunWindow.h"
#include "RunApart.h"
#include "RunRequest.h"

#include <QObject>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// Runs a detection on a thread of its own. Every host operation the run
// makes becomes a call for the window, queued under our lock; the first
// call queued while none is on its way posts one CallsWaiting to the
// window's thread, which then makes every waiting call in the order the
// run made it. So the window stays live while the run goes, sees exactly
// what a run on its own thread would have shown it, and is woken once per
// batch of calls, never while the run has nothing to say. A message box
// holds the run: its thread sleeps until the window has shown and
// dismissed the box.
//
// Threads: the run's thread starts in Start and is joined when the window
// has handled the run's last call (RunEnded), or in the destructor, which
// first abandons the run (it stops at its next check, quietly) and releases
// any wait for the window. The run's thread owns the run state from Start
// until it ends; the window touches only what the calls hand it. The run
// itself goes on a thread of RunApart's, so that a cancel is answered in
// time even when the run is stuck in a request the system cannot call off. All the
// calls and what they carry pass through m_mutex: the toolkit only carries
// the wake-up.
class CRunWorker : public QObject
{
    Q_OBJECT

public:
    using RunProcedure = ::RunProcedure;

    // Runs go on pState. A run left behind in a stuck request keeps the
    // state it ran on and leaves a new one: State() after Join.
    CRunWorker(IRunWindow& window, CCancelSignal& cancel, std::shared_ptr<CRunState> pState);
    ~CRunWorker() override;
    CRunWorker(const CRunWorker&) = delete;
    CRunWorker& operator=(const CRunWorker&) = delete;

    // The detection run by default; tests put in a run that blocks, throws
    // or goes slowly.
    void SetRunProcedure(RunProcedure run) { m_run = std::move(run); }

    // Called on the window's thread, with no run going; request is the
    // user's inputs as the window read them when the run was asked for.
    void Start(const RunRequest& request);
    // Called on the window's thread once RunEnded has reached it.
    void Join();
    bool IsStarted() const { return m_thread.joinable(); }
    // Called on the window's thread, with no run going.
    const std::shared_ptr<CRunState>& State() const { return m_pState; }

signals:
    // Calls wait for the window; delivered on the window's thread.
    void CallsWaiting();

private:
    class CForwardingHost;
    using Call = std::function<void()>;

    void RunOnThread(RunRequest request);
    // The run's thread queues a call for the window.
    void Queue(Call call);
    void QueueAndWait(Call call);
    // The window's thread makes the calls waiting for it.
    void TakeQueuedCalls();
    void MakeTakenCalls();
    void PostIfCallsRemain();

    IRunWindow& m_window;
    CCancelSignal& m_cancel;
    std::shared_ptr<CRunState> m_pState;
    RunProcedure m_run;
    std::thread m_thread;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Call> m_waiting;  // queued by the run, not yet taken by the window
    size_t m_nTaken = 0;         // taken and not yet made (m_taken's size at the last look)
    bool m_bPosted = false;      // a CallsWaiting is on its way to the window's thread
    uint64_t m_nRepliesDue = 0;  // calls that hold the run until the window has made them
    uint64_t m_nRepliesMade = 0;
    bool m_bAbort = false;

    // The window's thread only.
    std::deque<Call> m_taken;
    bool m_bTaking = false;      // in MakeTakenCalls (a box there lets events, a take among them, run)
};
