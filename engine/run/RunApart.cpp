#include "RunApart.h"

#include "CGatedHost.h"
#include "CHandOff.h"
#include "ResourceExhausted.h"
#include "Texts.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <optional>
#include <system_error>
#include <thread>

namespace {

// What the run's thread and the thread it runs the detection on share.
// Both hold it, so that either may go first.
struct RunShared
{
    RunShared(IRunHost& realHost, RunRequest runRequest, std::shared_ptr<CRunState> pRunState, RunProcedure procedure)
        : host(realHost), request(std::move(runRequest)), pState(std::move(pRunState)), run(std::move(procedure))
    {
    }

    CHandOff handOff;          // its thread is the body's own, started apart
    bool bEnded = false;       // under the hand-off's lock
    bool bLeftBehind = false;  // under the hand-off's lock
    RunOutcome outcome = RunOutcome::Cancelled;
    std::exception_ptr error;

    // The run's own view of the cancel: raised from the run's thread,
    // never cleared, so it goes on saying stop after the run was left.
    std::atomic<bool> bCancel{false};
    CCancelSignal cancel{bCancel};
    CGatedHost host;
    const RunRequest request;  // the run's own copy: its host's may be gone
    std::shared_ptr<CRunState> pState;
    RunProcedure run;
};

// The runs left behind and not ended yet. Never destroyed: a run may
// still end while the process exits.
struct LeftBehind
{
    CHandOff handOff;
    int nRuns = 0;  // under the hand-off's lock
};

LeftBehind& RunsLeft()
{
    static LeftBehind& left = *new LeftBehind;
    return left;
}

void RunDetached(std::shared_ptr<RunShared> pShared)
{
    RunOutcome outcome = RunOutcome::Cancelled;
    std::exception_ptr error;
    try {
        outcome = pShared->run(pShared->host, pShared->cancel, pShared->request, *pShared->pState);
    } catch (...) {
        error = std::current_exception();
    }
    bool bLeftBehind = false;
    {
        const CHandOff::Lock lock = pShared->handOff.Hold();
        pShared->outcome = outcome;
        pShared->error = error;
        pShared->bEnded = true;
        bLeftBehind = pShared->bLeftBehind;
    }
    pShared->handOff.Wake();
    if (!bLeftBehind)
        return;
    // Nobody waits for this run any more: what it held goes with it.
    pShared.reset();
    LeftBehind& left = RunsLeft();
    const CHandOff::Lock lock = left.handOff.Hold();
    --left.nRuns;
    // Under the lock, so that whoever sees the count fall sees all this
    // thread did before.
    left.handOff.Wake();
}

// Passes the cancel on to the run and waits for it to end, at most kGrace
// once the cancel is raised. True when it ended.
bool WaitForRun(RunShared& shared, const CCancelSignal& cancel)
{
    std::optional<std::chrono::steady_clock::time_point> stopAsked;
    CHandOff::Lock lock = shared.handOff.Hold();
    for (;;) {
        if (shared.handOff.WaitOrTick(lock, [&shared] { return shared.bEnded; }))
            return true;
        const auto now = std::chrono::steady_clock::now();
        // A run talking to its host (a message box waits for the user) is
        // not stuck: its time starts again.
        if (stopAsked && shared.host.IsCalling())
            stopAsked = now;
        if (stopAsked && now - *stopAsked >= kGrace) {
            shared.bLeftBehind = true;
            const CHandOff::Lock leftLock = RunsLeft().handOff.Hold();
            ++RunsLeft().nRuns;
            return false;
        }
        if (stopAsked)
            continue;
        // The signal may be a file to read: not under the lock.
        lock.unlock();
        if (cancel.IsRaised()) {
            if (cancel.IsAbandoned())
                shared.cancel.Abandon();
            shared.host.NoteStopAsked();
            shared.bCancel.store(true, std::memory_order_relaxed);
            stopAsked = now;
        }
        lock.lock();
    }
}

void CopyList(const CEntryList<FileEntry>& source, CEntryList<FileEntry>& copy)
{
    for (int i = 0; i < source.GetCount(); ++i)
        if (!copy.AddTail(*source.GetAt(i)))
            throw CResourceExhausted(ENOMEM);
}

// The state a host keeps after its run was left behind: copies of the lists
// behind the lines it was handed (finished, so the run no longer changes
// them), and its own listener of skipped entries. The run's own state stays
// alive with it, since the lines point into it.
std::shared_ptr<CRunState> StateLeftToTheHost(const CSkippedEntries::Listener& listener, CGatedHost& gate,
                                              std::shared_ptr<CRunState> pRunState)
{
    auto pState = std::make_shared<CRunState>();
    pState->m_skipped = gate.TakePassedSkips();
    pState->m_skipped.SetListener(listener);
    if (const FolderTablePtr& pFolders = gate.HandedFolders()) {
        pState->m_pFolders = pFolders;
        pState->m_groups.Reset(pFolders);
        pState->m_bGroupLinesShown = true;
    }
    for (const CGatedHost::HandedList& handed : gate.Handed()) {
        if (handed.nTag == CRunState::kOnlyIn2Tag) {
            CopyList(*handed.pList, pState->m_onlyIn2);
            pState->m_onlyIn2Proof = pRunState->m_onlyIn2Proof;
            continue;
        }
        CopyList(*handed.pList, pState->m_groups[static_cast<int>(handed.nTag)]);
        pState->m_nGroupCount = std::max(pState->m_nGroupCount, static_cast<int>(handed.nTag) + 1);
    }
    pState->m_pLeftBehind = std::move(pRunState);
    return pState;
}

} // namespace

RunOutcome RunApart(IRunHost& host, CCancelSignal& cancel, const RunRequest& request,
                    std::shared_ptr<CRunState>& pState, const RunProcedure& run)
{
    // Read before the run starts: once left behind, its state is its own.
    const CSkippedEntries::Listener listener = pState->m_skipped.GetListener();

    // A signal raised while no run was going belongs to nobody: drop it.
    // (The run's own reset reaches only its own flag.)
    cancel.Reset();
    auto pShared = std::make_shared<RunShared>(host, request, pState, run);
    pState->m_skipped.SetListener(pShared->host.GatedListener(listener));
    std::thread thread;
    try {
        thread = std::thread(RunDetached, pShared);
    } catch (const std::system_error&) {
        // No thread to be had: the run goes on here, as it always could.
        pState->m_skipped.SetListener(listener);
        return run(host, cancel, request, *pState);
    }

    if (WaitForRun(*pShared, cancel)) {
        thread.join();
        pState->m_skipped.SetListener(listener);
        // The run has said so if it stopped for it; either way it is done.
        if (pShared->bCancel.load(std::memory_order_relaxed))
            cancel.Reset();
        if (pShared->error)
            std::rethrow_exception(pShared->error);
        return pShared->outcome;
    }

    thread.detach();
    pShared->host.Close();
    pState = StateLeftToTheHost(listener, pShared->host, pState);
    pState->m_strFolder = request.strFolder1;
    for (int i = pShared->host.OpenWaitCursors(); i > 0; --i)
        host.EndWaitCursor();
    if (pShared->host.MessagesSinceStop() == 0)
        ReportCancel(host, cancel);
    else
        cancel.Reset();
    host.SetStatusText(texts::kStatusStopped);
    return RunOutcome::Cancelled;
}

int RunsLeftBehind()
{
    LeftBehind& left = RunsLeft();
    const CHandOff::Lock lock = left.handOff.Hold();
    return left.nRuns;
}

bool WaitForRunsLeftBehind(std::chrono::milliseconds wait)
{
    LeftBehind& left = RunsLeft();
    const auto deadline = std::chrono::steady_clock::now() + wait;
    CHandOff::Lock lock = left.handOff.Hold();
    while (!left.handOff.WaitOrTick(lock, [&left] { return left.nRuns == 0; }))
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
    return true;
}
