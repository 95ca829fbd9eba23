#pragma once

#include <sys/types.h>

// A thread stuck in a request that a file system holds and will not call
// off (a FUSE daemon that ignores interrupts) keeps its whole process from
// ending, even when the process is killed. So the process a user starts
// splits in two at once: the watched process runs the program, and the
// watchman, which makes no request of any file system, only waits, passes
// on what the user sends, and ends by itself:
// - when the watched process ends, in the same way (its status, or dying
//   of the same signal);
// - when the watched process says it is done (TellWatchmanDone), with the
//   status it gives, without waiting for it to finish ending;
// - on the second SIGINT or SIGTERM: it kills the watched process and dies
//   of that signal at once. The first is passed on (see
//   CatchTerminationSignals).
// Its messages (the signal passed on, the report that the program is
// done) go as queued signals, and where the system will not queue one
// more (the user's pending-signal limit used up), through a pipe of their
// own beside them.
// Standard output and error that are pipes reach the watched process
// through pipes of the watchman's, which it copies on, so that whoever
// reads ours sees its end when the watchman ends. A terminal, a file or
// anything else is the watched process's own, as it would be without the
// watchman.

// How the watched process ended, as the watchman saw it.
struct WatchedEnd
{
    int nExitStatus = 0;     // its exit status, when no signal ended it
    int nSignal = 0;         // the signal that ended it, or 0
    int nOutputError = 0;    // why standard output could not all be copied on, or 0
};

// In the watched process: its watchman and its ends of the two pipes that
// carry what a queued signal could not.
struct WatchmanLink
{
    pid_t watchman = 0;      // 0: no watchman
    int nFromWatchman = -1;  // signals passed on, an int each
    int nToWatchman = -1;    // the exit status, when done
};

// Which side of the split the caller is on.
struct WatchmanSplit
{
    bool bWatchman = false;  // true: the watched process has ended or is done
    WatchmanLink link;       // in the watched process: its watchman, else none
    WatchedEnd end;          // in the watchman: how it ended
};

// Splits the process. Call before any other thread starts. In the watched
// process it returns at once, with the link to its watchman; where the split
// cannot be made (no process or pipe to be had) it returns in the one
// process, with no watchman, and the program runs without one. In the
// watchman it returns only once the watched process has ended or said it
// is done, and the caller then ends with what it says.
WatchmanSplit SplitOffWatchman();

// From the watched process, once everything it wrote is written: the
// program is done with this status. Closes standard output and error, so
// that nothing written after could be lost unseen. For a process that then
// ends with `_Exit` while one of its threads cannot end yet.
void TellWatchmanDone(const WatchmanLink& link, int nExitStatus);

// Ends the watchman by the signal that ended the watched process, so that
// whoever waits on it sees the same; without a core dump of its own.
[[noreturn]] void DieOfTheWatchedSignal(int nSignal);
