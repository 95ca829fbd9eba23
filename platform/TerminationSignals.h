#pragma once

#include <atomic>

// Turns SIGINT and SIGTERM into a request that a run polls, so the process
// can stop between steps and say what it did. The returned flag is this
// process's own and is never cleared. A second signal of either kind ends
// the process the usual way, for when a run does not get to its next poll.
const std::atomic<bool>& CatchTerminationSignals();

// A write to a pipe whose reader has gone fails with EPIPE instead of
// ending the process with SIGPIPE, so the writer can say so and choose its
// own exit status.
void IgnoreClosedPipes();
