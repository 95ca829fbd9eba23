#pragma once

#include "CRunState.h"
#include "CancelSignal.h"
#include "DetectionRun.h"
#include "IRunHost.h"

#include <chrono>
#include <functional>
#include <memory>

using RunProcedure = std::function<RunOutcome(IRunHost&, CCancelSignal&, const RunRequest&, CRunState&)>;

// Runs a detection (run, RunDetection by default) on a thread of its own
// and waits for it, so that a cancel is answered within a bound whatever
// the run is blocked in. A file system may hold an open, a read or a
// listing for seconds and nothing can call it off (a request a FUSE daemon
// has taken and does not let be interrupted). Once the cancel is raised,
// the run has kGrace to end; if it has not, it is left to end on its own:
// its host calls go nowhere from then on, pState is given a state of its
// own (copies of the groups the host was handed), the
// cancel is reported here, and the outcome is Cancelled.
//
// The run left behind owns what it still uses (its request, its state, its
// view of the cancel, the gate to the host), ends at its next look at the cancel once
// the system lets its request go, and frees it all then.
RunOutcome RunApart(IRunHost& host, CCancelSignal& cancel, const RunRequest& request,
                    std::shared_ptr<CRunState>& pState, const RunProcedure& run = RunDetection);

// How long a run has to end by itself once the cancel is raised.
inline constexpr std::chrono::milliseconds kGrace{250};

// Runs that were left behind and have not ended yet: a process that ends
// with one must not run its static destructors under it (it ends with
// _Exit instead), and tests wait for them before their files go away.
int RunsLeftBehind();
bool WaitForRunsLeftBehind(std::chrono::milliseconds wait);
