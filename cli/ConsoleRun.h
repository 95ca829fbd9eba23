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
    kExitReadError = 4,         // a file could not be read part-way
    kExitCompletedWithSkips = 5, // completed, but some entries could not be listed, examined or opened
    kExitOutOfResources = 6,    // stopped for want of memory or file descriptors
    kExitOutputFailed = 7,      // the listing could not be written
};

// The console front end from its arguments to its exit status: the listing
// goes to pOut, messages, skipped entries and progress to pErr. The run
// stops at its next poll once bEndRequested is set.
int RunConsole(int argc, char** argv, const std::atomic<bool>& bEndRequested, std::FILE* pOut, std::FILE* pErr);
