#pragma once

#include "CRunState.h"
#include "CancelSignal.h"
#include "IRunHost.h"

// The grouping phase as the plain pairwise procedure: the head record is the
// reference, every later record of its size is compared with it one pair at
// a time, matches leave the work list by their positions. Slow and plainly
// right; the engine's own grouping must give the same results.
//
// Over two folders (the folder table has a second root) a reference of
// folder 2 makes no group, and a reference of folder 1 makes one only when
// a match is in folder 2. Once every record has been a reference, the
// files of folder 2 with no copy in folder 1 go into state.m_onlyIn2 and
// get their line: those that, compared pair by pair with every file of
// folder 1 of their size, equal none and are none of them (a hard link);
// a file is left out when it, or one of those, cannot be opened.
CString GroupDuplicatesPairwise(IRunHost& host, CCancelSignal& cancel, CRunState& state);
