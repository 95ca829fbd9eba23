// pairwick-cli: finds files with identical contents in one folder tree and
// prints them as groups: one path a line and an empty line after each group,
// or NUL-separated (-0), or as JSON (--json).

#include "ConsoleRun.h"
#include "ErrorText.h"
#include "ResourceLimits.h"
#include "RunApart.h"
#include "TerminationSignals.h"
#include "Watchman.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace {

WatchmanLink g_watchman;

// Ends the program now, with its static objects left as they are: a run
// left in a stuck request still has a thread that may use them. That
// thread holds this process until its request returns; the watchman, told
// the status, ends at once.
[[noreturn]] void EndAtOnce(int nExit)
{
    std::fflush(stdout);
    std::fflush(stderr);
    if (g_watchman.watchman != 0)
        TellWatchmanDone(g_watchman, nExit);
    std::_Exit(nExit);
}

// The watchman ends as the program did. Standard output that it could not
// copy on is a listing not written (status 7), said once: the program
// itself has said so when its own write failed for it.
int EndAsTheProgramEnded(const WatchedEnd& end)
{
    if (end.nSignal != 0)
        DieOfTheWatchedSignal(end.nSignal);
    if (end.nOutputError != 0 && end.nExitStatus != kExitOutputFailed && end.nExitStatus != kExitUnexpected) {
        std::fprintf(stderr, "pairwick-cli: standard output: %s\n", SystemErrorText(end.nOutputError).c_str());
        return kExitOutputFailed;
    }
    return end.nExitStatus;
}

} // namespace

int main(int argc, char** argv)
{
    ShareOneHeap();
    // The process the user started only watches the one that runs: see
    // Watchman.h.
    const WatchmanSplit split = SplitOffWatchman();
    if (split.bWatchman)
        return EndAsTheProgramEnded(split.end);
    g_watchman = split.link;
    // Before any other thread starts, so that every thread leaves the
    // signals to the one that takes them.
    const std::atomic<bool>& bEndRequested = CatchTerminationSignals(g_watchman.watchman, g_watchman.nFromWatchman);
    static char outputBuffer[1 << 16];
    std::setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);
    // What RunConsole cannot catch (an exception escaping another thread or
    // a function that must not throw) ends the program with its documented
    // status and a message too, never with an abort.
    // What the run had not written yet is left unwritten: its state is
    // unknown.
    std::set_terminate([] {
        const int nExit = ReportUnexpectedError(stderr);
        if (g_watchman.watchman != 0)
            TellWatchmanDone(g_watchman, nExit);
        std::_Exit(nExit);
    });
    // `pairwick-cli DIR | head -1`: a closed pipe is a listing that could not
    // be written (status 7), not a death by SIGPIPE.
    IgnoreClosedPipes();
    const int nExit = RunConsole(argc, argv, bEndRequested, stdout, stderr);
    if (RunsLeftBehind() > 0)
        EndAtOnce(nExit);
    return nExit;
}
