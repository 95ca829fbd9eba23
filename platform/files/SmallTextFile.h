#pragma once

#include <atomic>
#include <cstddef>
#include <string>

// A small file the user names for its text (a list of patterns): read
// whole, within a cap, and only when it cannot hang the program or feed it
// without end.
struct SmallTextFile
{
    enum class Outcome
    {
        Read,        // contents holds it all
        NotRegular,  // a FIFO, a device, a folder: refused unopened
        TooLarge,    // past the cap
        Failed,      // the system refused: nError says why
        Cancelled,   // the end of the program was asked for while waiting for input
    };

    Outcome outcome = Outcome::Failed;
    int nError = 0;
    std::string contents;
};

// Reads a regular file of at most nMost bytes. What the path names is
// looked at before it is opened: anything but a regular file is refused
// unopened, so a FIFO cannot block the open and a device cannot send
// bytes without end.
SmallTextFile ReadSmallRegularFile(const char* pszPath, size_t nMost);

// Reads standard input to its end, at most nMost bytes, whatever it is (a
// pipe, a terminal, a file). While it waits for input, it looks at
// bEndRequested every tenth of a second and gives up once it is set.
SmallTextFile ReadSmallStandardInput(size_t nMost, const std::atomic<bool>& bEndRequested);
