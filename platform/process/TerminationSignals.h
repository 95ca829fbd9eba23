#pragma once

#include <atomic>
#include <sys/types.h>

// Turns SIGINT and SIGTERM into a request that a run polls, so the process
// can stop between steps and say what it did. Both signals are blocked in
// the calling thread and taken by a thread of their own, so they reach the
// program whatever its other threads are blocked in. The first of either
// kind sets the returned flag (this process's own, never cleared); the
// second ends the process at once, killed by that signal, for when a run
// does not get to its next poll. Where no thread can be started, a handler
// takes them instead, the second ending the process the same way.
//
// Under a watchman (see Watchman.h), SIGINT and SIGTERM sent to this
// process are left: the watchman gets them too, or is the one they were
// meant for, and passes the first on as PassedOnSignal. Only that counts,
// and the watchman itself answers the second. Where the watchman could not
// queue that signal, it writes the signal's number into nFromWatchman
// instead, which the taker reads as well.
//
// Must be called before any other thread starts: threads inherit the
// calling thread's blocked signals, and one that left them unblocked could
// take a signal meant for the taker.
const std::atomic<bool>& CatchTerminationSignals(pid_t watchman = 0, int nFromWatchman = -1);

// The signal a watchman passes a SIGINT or SIGTERM on with (queued, with
// the signal's number as its value), and the one its watched process says
// it is done with (its exit status as the value). A signal of its own, so
// that it never merges with a SIGINT from the terminal.
int PassedOnSignal();

// Ends the process the way the signal itself would have, so the exit status
// says which signal it was.
[[noreturn]] void DieOfSignal(int nSignal);

// A write to a pipe whose reader has gone fails with EPIPE instead of
// ending the process with SIGPIPE, so the writer can say so and choose its
// own exit status.
void IgnoreClosedPipes();
