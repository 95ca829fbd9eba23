#pragma once

#include <atomic>

// Turns SIGINT and SIGTERM into a request that a run polls, so the process
// can stop between steps and say what it did. Both signals are blocked in
// the calling thread and taken by a thread of their own, so they reach the
// program whatever its other threads are blocked in. The first of either
// kind sets the returned flag (this process's own, never cleared); the
// second ends the process at once, killed by that signal, for when a run
// does not get to its next poll. Where no thread can be started, a handler
// takes them instead, the second ending the process the same way.
//
// Must be called before any other thread starts: threads inherit the
// calling thread's blocked signals, and one that left them unblocked could
// take a signal meant for the taker.
const std::atomic<bool>& CatchTerminationSignals();

// A write to a pipe whose reader has gone fails with EPIPE instead of
// ending the process with SIGPIPE, so the writer can say so and choose its
// own exit status.
void IgnoreClosedPipes();
