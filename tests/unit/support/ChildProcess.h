#pragma once

#include <functional>
#include <string>

// What work run in a process of its own reported.
struct ChildReport
{
    std::string text;     // what the work returned
    int nExitStatus = 0;  // 0 once the text is written; another status when the work ended the child itself
};

// Forks and runs work in the child, which then writes the text work returns
// to the parent and exits with status 0. A test that must change something
// for the whole process (a limit that cannot be raised again, a mount
// namespace) does it there; work may also end the child with _exit.
ChildReport RunInChildProcess(const std::function<std::string()>& work);
