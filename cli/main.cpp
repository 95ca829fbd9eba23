// pairwick-cli: finds files with identical contents in one folder tree and
// prints them as groups: one path a line and an empty line after each group,
// or NUL-separated (-0), or as JSON (--json).

#include "ConsoleRun.h"
#include "ResourceLimits.h"
#include "RunApart.h"
#include "TerminationSignals.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

int main(int argc, char** argv)
{
    ShareOneHeap();
    // Before any other thread starts, so that every thread leaves the
    // signals to the one that takes them.
    const std::atomic<bool>& bEndRequested = CatchTerminationSignals();
    static char outputBuffer[1 << 16];
    std::setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);
    // What RunConsole cannot catch (an exception escaping another thread or
    // a function that must not throw) ends the program with its documented
    // status and a message too, never with an abort.
    std::set_terminate([] {
        std::_Exit(ReportUnexpectedError(stderr));
    });
    // `pairwick-cli DIR | head -1`: a closed pipe is a listing that could not
    // be written (status 7), not a death by SIGPIPE.
    IgnoreClosedPipes();
    const int nExit = RunConsole(argc, argv, bEndRequested, stdout, stderr);
    // A run left in a stuck request still has a thread here: the static
    // objects must not be destroyed under it. What we wrote goes out first.
    if (RunsLeftBehind() > 0) {
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(nExit);
    }
    return nExit;
}
