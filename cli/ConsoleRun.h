#pragma once

#include <atomic>
#include <cstdio>

// Exit statuses of the console front end; scripts rely on each of them.
enum ConsoleExit
{
    kExitCompleted = 0,         // every entry looked at, with or without duplicates
    kExitRefused = 1,           // the folder was refused (empty, missing, not a folder)
    kExitUsage = 2,             // usage error
    kExitCancelled = 3,         // SIGINT or SIGTERM
    kExitReadError = 4,         // a read failed in a way the whole run cannot go on from
    kExitCompletedWithSkips = 5, // completed, but some entries could not be listed, examined or opened
    kExitOutOfResources = 6,    // stopped for want of memory or file descriptors
    kExitOutputFailed = 7,      // the listing could not be written
    kExitUnexpected = 8,        // stopped by an error the program did not expect (its own fault)
};

// The console front end from its arguments to its exit status: the listing
// goes to pOut, messages, skipped entries and progress to pErr. The run
// stops at its next poll once bEndRequested is set.
int RunConsole(int argc, char** argv, const std::atomic<bool>& bEndRequested, std::FILE* pOut, std::FILE* pErr);

// Names on pErr the exception being handled (or says that no exception is
// known, from a terminate handler) and returns kExitUnexpected. For errors
// the program has no answer for: the run's state is then unknown, so
// nothing of it is printed.
int ReportUnexpectedError(std::FILE* pErr) noexcept;
