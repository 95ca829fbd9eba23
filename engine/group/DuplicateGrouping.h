#pragma once

#include "CDeviceTable.h"
#include "CancelSignal.h"
#include "CRunState.h"
#include "DispatchTimer.h"
#include "IRunHost.h"

#include <chrono>

// Turns the filtered work list into the group table. Records are taken from
// the head in walk order; each one that is still there is the reference, and
// every later record of identical contents (another file, same size, same
// bytes) joins its group, which gets one result line. The work list keeps
// what was not handled. Returns true when every record was handled, false
// when a cancel stopped it (reported already). Throws CFileException when a
// read fails part-way; the groups made so far stay.
//
// The status counts down the records not yet settled: a record that shares
// its size with others leaves the count as soon as the reading of its size
// class shows it matches nothing, or, when it has copies, as its group is
// listed, so during long reads and long lists of groups the count moves, at
// most once per countdownInterval, and never goes up. A class read for long
// also shows how far its reading has come, as a share that never goes back.
// With bSecondThread, a second thread sorts the size classes coming up.
// devices: the run's, as the walk filled it in (without it, the grouping
// keeps a table of its own).
bool GroupDuplicates(IRunHost& host, CCancelSignal& cancel, CRunState& state, bool bSecondThread,
                     CDeviceTable& devices, std::chrono::milliseconds countdownInterval = kCountdownInterval);
bool GroupDuplicates(IRunHost& host, CCancelSignal& cancel, CRunState& state, bool bSecondThread,
                     std::chrono::milliseconds countdownInterval = kCountdownInterval);
