#pragma once

#include "CRunState.h"
#include "CancelSignal.h"
#include "IRunHost.h"

// The grouping phase as the plain pairwise procedure: the head record is the
// reference, every later record of its size is compared with it one pair at
// a time, matches leave the work list by their positions. Slow and plainly
// right; the engine's own grouping must give the same results.
CString GroupDuplicatesPairwise(IRunHost& host, CCancelSignal& cancel, CRunState& state);
