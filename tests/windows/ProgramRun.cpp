/*
 * Starts a child program and polls until it has been reaped or the deadline passes, reading its
 * output along the way.
 */
#include "ProgramRun.h"

#include "CChildProcess.h"

#include <poll.h>

ProgramResult RunProgram(const std::vector<CString>& args, std::chrono::milliseconds timeout)
{
    ProgramResult result;
    CChildProcess program;
    if (!program.Start(args, true))
        return result;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!program.Reap()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return result;
        pollfd watched[2] = {{program.ExitFd(), POLLIN, 0}, {program.OutputFd(), POLLIN, 0}};
        // The timeout is the time left, so output cannot extend the deadline. A negative output
        // descriptor is left out.
        poll(watched, program.OutputFd() >= 0 ? 2 : 1, static_cast<int>(left.count()));
        program.ReadOutput();
    }
    // Picks up output written after the last read.
    program.ReadOutput();
    result.bEnded = true;
    result.nExitCode = program.GetExitCode();
    result.strOutput = QString::fromUtf8(program.GetOutput().c_str());
    return result;
}
