#pragma once

#include "CString.h"

#include <string>
#include <sys/types.h>
#include <vector>

// A program started by name (looked up on PATH, as a shell would) with the
// given arguments, never through a shell: its input is /dev/null, its output
// goes to a pipe this object reads or to /dev/null, its errors go where
// ours go. It starts in a session of its own with the usual signal handling
// (whatever this process ignores or blocks), so a terminal's Ctrl+C and the
// end of this process leave alone a program it starts in turn.
//
// Started with posix_spawnp, which says at once when the program could not
// be started at all. Nothing here waits: the owner watches ExitFd (readable
// once the program has ended) and OutputFd (readable when output waits) in
// its own event loop, then calls Reap. An object dropped before Reap leaves
// its program running.
class CChildProcess
{
public:
    CChildProcess() = default;
    ~CChildProcess();
    CChildProcess(const CChildProcess&) = delete;
    CChildProcess& operator=(const CChildProcess&) = delete;

    // False, with the system's error, when the program could not be
    // started: not found, not executable, or no process to be had.
    bool Start(const std::vector<CString>& args, bool bCaptureOutput);
    int GetStartError() const { return m_nStartError; }

    // Becomes readable once the program has ended.
    int ExitFd() const { return m_nExitFd; }
    // Becomes readable when output waits or the program has closed it; -1
    // when the output is not captured or has all been read.
    int OutputFd() const { return m_nOutputFd; }

    // Takes what output waits without blocking; at its end, closes OutputFd.
    void ReadOutput();
    const std::string& GetOutput() const { return m_strOutput; }

    // True once the program has ended and been collected; then
    // GetExitCode is its exit status, or -1 when a signal ended it.
    bool Reap();
    int GetExitCode() const { return m_nExitCode; }

private:
    pid_t m_pid = -1;
    int m_nExitFd = -1;
    int m_nOutputFd = -1;
    int m_nStartError = 0;
    int m_nExitCode = -1;
    std::string m_strOutput;
};
