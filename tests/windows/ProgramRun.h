#pragma once

#include "CString.h"

#include <QString>

#include <chrono>
#include <vector>

struct ProgramResult
{
    bool bEnded = false;  // false: not started, or still going at the deadline
    int nExitCode = -1;
    QString strOutput;
};

// Runs a program (looked up on PATH) to its end, holding this thread, and
// gives back its exit status and output. Started the way the program starts
// its own, not with Qt's process class: that one starts a child in this
// process's memory (a vfork-like clone), and ThreadSanitizer's handling of
// that clone leaves this process's own record of its threads wrong, so
// every window test after it would report races that are not there.
ProgramResult RunProgram(const std::vector<CString>& args, std::chrono::milliseconds timeout);
