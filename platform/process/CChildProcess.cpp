/*
 * Starts a program with posix_spawnp and lets its owner follow it without blocking. Start sets up
 * the child's streams and signals, then keeps a pidfd for its end and, when asked, a non-blocking
 * pipe for its output. ReadOutput takes what the pipe holds and Reap collects the exit code once
 * there is one. Reap leaves the pipe open, so output still in it can be read afterwards.
 */
#include "CChildProcess.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Signals whose handling a program expects to find at its defaults; this
// process ignores SIGPIPE, and an ignored signal stays ignored across exec.
constexpr int kDefaultSignals[] = {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD, SIGUSR1, SIGUSR2};

// Undoes posix_spawn's setup on every way out of Start.
class CSpawnSetup
{
public:
    CSpawnSetup()
    {
        m_nError = posix_spawn_file_actions_init(&m_actions);
        if (m_nError == 0)
            m_nError = posix_spawnattr_init(&m_attr);
    }
    ~CSpawnSetup()
    {
        posix_spawnattr_destroy(&m_attr);
        posix_spawn_file_actions_destroy(&m_actions);
    }
    CSpawnSetup(const CSpawnSetup&) = delete;
    CSpawnSetup& operator=(const CSpawnSetup&) = delete;

    int m_nError = 0;
    posix_spawn_file_actions_t m_actions{};
    posix_spawnattr_t m_attr{};
};

void CloseIfOpen(int& nFd)
{
    if (nFd >= 0)
        close(nFd);
    // The -1 makes a second close harmless and is also what ends the loop in ReadOutput.
    nFd = -1;
}

} // namespace

CChildProcess::~CChildProcess()
{
    CloseIfOpen(m_nExitFd);
    CloseIfOpen(m_nOutputFd);
}

bool CChildProcess::Start(const std::vector<CString>& args, bool bCaptureOutput)
{
    CSpawnSetup setup;
    int nError = setup.m_nError;
    int pipeFds[2] = {-1, -1};
    // Both ends close on exec, so the program keeps just the copy that dup2 puts on its standard
    // output, which does not inherit the flag.
    if (nError == 0 && bCaptureOutput && pipe2(pipeFds, O_CLOEXEC) != 0)
        nError = errno;
    if (nError == 0) {
        // A program that reads its input meets the end at once instead of waiting on this
        // process's terminal.
        posix_spawn_file_actions_addopen(&setup.m_actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        if (bCaptureOutput)
            posix_spawn_file_actions_adddup2(&setup.m_actions, pipeFds[1], STDOUT_FILENO);
        else
            posix_spawn_file_actions_addopen(&setup.m_actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        sigset_t defaults;
        sigemptyset(&defaults);
        for (const int nSignal : kDefaultSignals)
            sigaddset(&defaults, nSignal);
        // A blocked signal stays blocked across exec, so the child is given an empty mask.
        sigset_t noneBlocked;
        sigemptyset(&noneBlocked);
        posix_spawnattr_setsigdefault(&setup.m_attr, &defaults);
        posix_spawnattr_setsigmask(&setup.m_attr, &noneBlocked);
        // The flags make the two signal settings count. The new session takes the child away from
        // the controlling terminal, so a Ctrl+C there does not reach it.
        posix_spawnattr_setflags(&setup.m_attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSID);
    }
    if (nError == 0) {
        std::vector<char*> argv;
        // These pointers borrow from args, which outlives the spawn call; the cast just meets the
        // argv type.
        for (const CString& strArg : args)
            argv.push_back(const_cast<char*>(strArg.c_str()));
        argv.push_back(nullptr);
        // posix_spawnp returns its error number rather than setting errno, so the result is used
        // directly.
        nError = args.empty() ? EINVAL
                              : posix_spawnp(&m_pid, argv[0], &setup.m_actions, &setup.m_attr, argv.data(), environ);
    }
    // While this process held a write end, reading would never come to the end of the output.
    if (pipeFds[1] >= 0)
        close(pipeFds[1]);
    if (nError == 0) {
        // Only this object collects the program, so its pid stays its own
        // until Reap, even once it has ended.
        m_nExitFd = static_cast<int>(syscall(SYS_pidfd_open, m_pid, 0));
        if (m_nExitFd < 0) {
            nError = errno;
            // With no descriptor to watch for its end, the program is killed and collected here,
            // so a failed Start leaves neither a running child nor a zombie.
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }
    if (nError != 0) {
        CloseIfOpen(pipeFds[0]);
        m_nStartError = nError;
        return false;
    }
    m_nOutputFd = pipeFds[0];
    // Lets ReadOutput return when the pipe is empty; without capture the descriptor is -1 and
    // there is nothing to set.
    if (m_nOutputFd >= 0)
        fcntl(m_nOutputFd, F_SETFL, fcntl(m_nOutputFd, F_GETFL) | O_NONBLOCK);
    return true;
}

void CChildProcess::ReadOutput()
{
    char buffer[4096];
    while (m_nOutputFd >= 0) {
        const ssize_t nGot = read(m_nOutputFd, buffer, sizeof buffer);
        if (nGot > 0) {
            m_strOutput.append(buffer, static_cast<size_t>(nGot));
            continue;
        }
        if (nGot < 0 && errno == EINTR)
            continue;
        // Empty for now but a writer still has it open, so the pipe is kept for a later call.
        if (nGot < 0 && errno == EAGAIN)
            return;
        // Reached at the end of the output or on any other read error.
        CloseIfOpen(m_nOutputFd);
    }
}

bool CChildProcess::Reap()
{
    if (m_pid < 0)
        return false;
    int nStatus = 0;
    pid_t reaped = 0;
    do
        reaped = waitpid(m_pid, &nStatus, WNOHANG);
    while (reaped < 0 && errno == EINTR);
    // Still running: the pid and the pidfd stay for the next call.
    if (reaped == 0)
        return false;
    // Once collected, the pid may be given to another process, so it is forgotten at once.
    m_pid = -1;
    CloseIfOpen(m_nExitFd);
    // A program that exits with 3 gives 3; one ended by a signal, or a failed waitpid, gives -1.
    m_nExitCode = reaped > 0 && WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
    return true;
}
