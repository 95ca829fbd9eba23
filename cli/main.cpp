// pairwick-cli: finds files with identical contents in one folder tree and
// prints them as groups: one path a line and an empty line after each group,
// or NUL-separated (-0), or as JSON (--json).

#include "ConsoleRun.h"
#include "TerminationSignals.h"

#include <cstdio>

int main(int argc, char** argv)
{
    static char outputBuffer[1 << 16];
    std::setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);
    return RunConsole(argc, argv, CatchTerminationSignals(), stdout, stderr);
}
