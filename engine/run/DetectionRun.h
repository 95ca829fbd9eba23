#pragma once

#include "CancelSignal.h"
#include "CRunState.h"
#include "IRunHost.h"
#include "RunRequest.h"

enum class RunOutcome
{
    Completed,           // grouping finished, every entry looked at
    CompletedWithSkips,  // grouping finished; state.m_skipped names what could not be looked at
    Refused,             // the folders asked for were not accepted; nothing ran
    Cancelled,           // the cancel signal stopped the walk or the grouping
    ReadError,           // a file could not be read part-way; reported to the user
    OutOfResources,      // memory or file descriptors ran out; reported to the user
};

// The Detect command from start to end: validates the folders asked for, resets
// the cancel signal and the run state, walks, filters, groups and writes the
// final status. Every message goes through the host. A run that stops
// part-way, however it stops (cancel, read error, want of memory or
// descriptors, an exception passing through), ends with the status
// "調査中止"; a refused one leaves it alone. Running out of memory or
// descriptors stops it with a message; the groups made before stay, the
// work list is given back.
RunOutcome RunDetection(IRunHost& host, CCancelSignal& cancel, const RunRequest& request, CRunState& state);

// Shows the fitting message and returns false when strFolder is not an
// existing folder.
bool ValidateFolder(IRunHost& host, const CString& strFolder);
// The same for folder 2, with its own texts; an empty folder 2 is fine
// (a run over folder 1 alone). Folder 1 itself named again is refused.
bool ValidateFolder2(IRunHost& host, const CString& strFolder1, const CString& strFolder2);
