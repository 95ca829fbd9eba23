#include "Watchman.h"

#include "TerminationSignals.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// A pipe of ours in front of a standard stream that is a pipe: the watched
// process writes into it, the watchman moves what comes on.
struct Relay
{
    std::array<int, 2> standardFds{-1, -1};  // the streams that write into it (one, or both when they share a pipe)
    int nTo = -1;           // the real stream: where its bytes go
    int nFrom = -1;         // the watchman's end
    int nInto = -1;         // the watched process's end
    bool bOutput = false;   // it carries standard output
    bool bFull = false;     // bytes wait for room in nTo
};

// At most this much is moved in one call, and a few calls in a row before
// the watchman looks at its signals again.
constexpr size_t kMostMoved = 1 << 20;
constexpr int kMovesInARow = 16;
constexpr int kRetryMs = 10;

// The pipes beside the queued signals: [0] read, [1] write.
struct MessagePipes
{
    std::array<int, 2> toWatched{-1, -1};
    std::array<int, 2> fromWatched{-1, -1};
};

void CloseIfOpen(int& nFd)
{
    if (nFd >= 0)
        close(nFd);
    nFd = -1;
}

// A descriptor above the standard three: with one of those closed, a new
// pipe could otherwise take its number.
bool MoveAboveStandard(int& nFd)
{
    if (nFd > STDERR_FILENO)
        return true;
    const int nMoved = fcntl(nFd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    close(nFd);
    nFd = nMoved;
    return nFd >= 0;
}

std::optional<struct stat> PipeBehind(int nFd)
{
    struct stat info{};
    if (fstat(nFd, &info) != 0 || !S_ISFIFO(info.st_mode))
        return std::nullopt;
    return info;
}

void ClosePipes(MessagePipes& pipes)
{
    for (std::array<int, 2>* pPipe : {&pipes.toWatched, &pipes.fromWatched})
        for (int& nFd : *pPipe)
            CloseIfOpen(nFd);
}

// Both pipes, above the standard descriptors; their writing ends never
// block (a message is a few bytes, and a full pipe means its reader is
// long past caring).
bool MakePipes(MessagePipes& pipes)
{
    for (std::array<int, 2>* pPipe : {&pipes.toWatched, &pipes.fromWatched}) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            return false;
        (*pPipe)[0] = fds[0];
        (*pPipe)[1] = fds[1];
        if (!MoveAboveStandard((*pPipe)[0]) || !MoveAboveStandard((*pPipe)[1]))
            return false;
        fcntl((*pPipe)[1], F_SETFL, O_NONBLOCK);
    }
    fcntl(pipes.fromWatched[0], F_SETFL, O_NONBLOCK);
    return true;
}

// One message: an int, written whole or not at all (far below PIPE_BUF).
void SendMessage(int nFd, int nValue)
{
    if (nFd < 0)
        return;
    while (write(nFd, &nValue, sizeof nValue) < 0 && errno == EINTR) {
    }
}

// A queued signal carrying nValue, or, where the system will not queue
// one, the same value through the pipe.
void Tell(pid_t process, int nPipeFd, int nValue)
{
    if (sigqueue(process, PassedOnSignal(), sigval{nValue}) != 0)
        SendMessage(nPipeFd, nValue);
}

void CloseRelays(std::vector<Relay>& relays)
{
    for (Relay& relay : relays) {
        CloseIfOpen(relay.nFrom);
        CloseIfOpen(relay.nInto);
    }
}

// One relay for each standard stream that is a pipe; one for both when they
// are the same pipe (2>&1 | ...), so their lines keep their order.
bool MakeRelays(std::vector<Relay>& relays)
{
    const std::optional<struct stat> output = PipeBehind(STDOUT_FILENO);
    const std::optional<struct stat> errors = PipeBehind(STDERR_FILENO);
    const bool bShared = output && errors && output->st_dev == errors->st_dev && output->st_ino == errors->st_ino;
    if (output)
        relays.push_back({{STDOUT_FILENO, bShared ? STDERR_FILENO : -1}, STDOUT_FILENO, -1, -1, true, false});
    if (errors && !bShared)
        relays.push_back({{STDERR_FILENO, -1}, STDERR_FILENO, -1, -1, false, false});
    for (Relay& relay : relays) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            return false;
        relay.nFrom = fds[0];
        relay.nInto = fds[1];
        if (!MoveAboveStandard(relay.nFrom) || !MoveAboveStandard(relay.nInto))
            return false;
        // As roomy as the pipe it stands for, so the watched process meets
        // a full pipe where it would have met one without the watchman.
        const int nSize = fcntl(relay.nTo, F_GETPIPE_SZ);
        if (nSize > 0)
            fcntl(relay.nInto, F_SETPIPE_SZ, nSize);
    }
    return true;
}

sigset_t WatchedSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGCHLD);
    sigaddset(&set, PassedOnSignal());
    return set;
}

// In the watched process, right after the split.
WatchmanLink BecomeWatched(pid_t watchman, std::vector<Relay>& relays, MessagePipes& pipes, int nSignalFd,
                           const sigset_t& before)
{
    // Killed with the watchman (kill -9 of the process the user started),
    // never left running on its own.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != watchman)
        raise(SIGKILL);
    close(nSignalFd);
    const WatchmanLink link{watchman, std::exchange(pipes.toWatched[0], -1), std::exchange(pipes.fromWatched[1], -1)};
    ClosePipes(pipes);
    for (Relay& relay : relays)
        for (const int nStandard : relay.standardFds)
            if (nStandard >= 0)
                dup2(relay.nInto, nStandard);
    CloseRelays(relays);
    // SIGINT and SIGTERM stay blocked for the thread that takes them.
    if (!sigismember(&before, SIGCHLD)) {
        sigset_t children;
        sigemptyset(&children);
        sigaddset(&children, SIGCHLD);
        pthread_sigmask(SIG_UNBLOCK, &children, nullptr);
    }
    return link;
}

class CWatch
{
public:
    CWatch(pid_t watched, int nSignalFd, std::vector<Relay> relays, MessagePipes& pipes)
        : m_watched(watched),
          m_nSignalFd(nSignalFd),
          m_nToWatched(std::exchange(pipes.toWatched[1], -1)),
          m_nFromWatched(std::exchange(pipes.fromWatched[0], -1)),
          m_relays(std::move(relays))
    {
        ClosePipes(pipes);
    }

    WatchedEnd Run()
    {
        while (!m_end || !AllMoved()) {
            std::vector<pollfd> waits = {{m_nSignalFd, POLLIN, 0}, {m_nFromWatched, POLLIN, 0}};
            for (const Relay& relay : m_relays)
                if (relay.nFrom >= 0)
                    waits.push_back(relay.bFull ? pollfd{relay.nTo, POLLOUT, 0} : pollfd{relay.nFrom, POLLIN, 0});
            // A poll refused (for want of memory) is tried again: the
            // watchman never ends without knowing how the program did.
            if (poll(waits.data(), waits.size(), -1) < 0 && errno != EINTR)
                poll(nullptr, 0, kRetryMs);
            TakeSignals();
            TakeMessages();
            for (Relay& relay : m_relays)
                Move(relay);
        }
        close(m_nSignalFd);
        CloseIfOpen(m_nToWatched);
        CloseIfOpen(m_nFromWatched);
        WatchedEnd end = *m_end;
        end.nOutputError = m_nOutputError;
        return end;
    }

private:
    bool AllMoved() const
    {
        for (const Relay& relay : m_relays)
            if (relay.nFrom >= 0)
                return false;
        return true;
    }

    void TakeSignals()
    {
        signalfd_siginfo info{};
        while (read(m_nSignalFd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
            const int nSignal = static_cast<int>(info.ssi_signo);
            if (nSignal == SIGCHLD)
                Reap();
            else if (nSignal == PassedOnSignal())
                TakeDone(info);
            else
                PassOn(nSignal);
        }
    }

    // What the watched process said through the pipe, where it could not
    // queue a signal: only ever that it is done. Its end closed (it has
    // ended), nothing more will come.
    void TakeMessages()
    {
        int nValue = 0;
        for (;;) {
            const ssize_t nGot = read(m_nFromWatched, &nValue, sizeof nValue);
            if (nGot == static_cast<ssize_t>(sizeof nValue)) {
                if (!m_end)
                    m_end = WatchedEnd{nValue, 0, 0};
                continue;
            }
            if (nGot < 0 && errno == EINTR)
                continue;
            if (nGot == 0)
                CloseIfOpen(m_nFromWatched);
            return;
        }
    }

    // The first signal is the watched process's to answer (it stops its
    // run); the second ends both at once. A terminal's Ctrl+C reaches both
    // processes, but the watched one heeds only what comes from here, so
    // the one signal is counted once.
    void PassOn(int nSignal)
    {
        if (m_bSignalled) {
            if (m_watched > 0)
                kill(m_watched, SIGKILL);
            DieOfSignal(nSignal);
        }
        m_bSignalled = true;
        if (m_watched > 0)
            Tell(m_watched, m_nToWatched, nSignal);
    }

    void TakeDone(const signalfd_siginfo& info)
    {
        if (static_cast<pid_t>(info.ssi_pid) != m_watched || info.ssi_code != SI_QUEUE || m_end)
            return;
        m_end = WatchedEnd{info.ssi_int, 0, 0};
    }

    void Reap()
    {
        int nStatus = 0;
        if (m_watched <= 0 || waitpid(m_watched, &nStatus, WNOHANG) != m_watched)
            return;
        // Its pid may now be anyone's: nothing more is sent to it.
        m_watched = -1;
        if (!m_end)
            m_end = WIFSIGNALED(nStatus) ? WatchedEnd{0, WTERMSIG(nStatus), 0} : WatchedEnd{WEXITSTATUS(nStatus), 0, 0};
    }

    // Moves what waits in the relay on, without blocking. Once the end is
    // known, whatever the watched process wrote is already in it: a relay
    // found empty then is closed.
    void Move(Relay& relay)
    {
        for (int i = 0; i < kMovesInARow && relay.nFrom >= 0; ++i) {
            const ssize_t nMoved = splice(relay.nFrom, nullptr, relay.nTo, nullptr, kMostMoved,
                                          SPLICE_F_NONBLOCK | SPLICE_F_MOVE);
            if (nMoved > 0)
                continue;
            if (nMoved < 0 && errno == EINTR)
                continue;
            if (nMoved < 0 && errno == EAGAIN) {
                int nWaiting = 0;
                relay.bFull = ioctl(relay.nFrom, FIONREAD, &nWaiting) == 0 && nWaiting > 0;
                if (!relay.bFull && m_end)
                    CloseIfOpen(relay.nFrom);  // all moved, and no more to come
                return;
            }
            // The end of the pipe it stood for (EOF), or a stream that
            // cannot take more (its reader gone): closing ours makes the
            // watched process's next write fail as it would have.
            if (nMoved < 0 && relay.bOutput)
                m_nOutputError = errno;
            CloseIfOpen(relay.nFrom);
        }
    }

    pid_t m_watched;
    int m_nSignalFd;
    int m_nToWatched;    // signals passed on that could not be queued
    int m_nFromWatched;  // the report that could not be queued
    std::vector<Relay> m_relays;
    std::optional<WatchedEnd> m_end;
    bool m_bSignalled = false;
    int m_nOutputError = 0;
};

} // namespace

WatchmanSplit SplitOffWatchman()
{
    const sigset_t watched = WatchedSignals();
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &watched, &before);
    std::vector<Relay> relays;
    MessagePipes pipes;
    const int nSignalFd = signalfd(-1, &watched, SFD_CLOEXEC | SFD_NONBLOCK);
    const pid_t watchman = getpid();
    const pid_t child = nSignalFd >= 0 && MakeRelays(relays) && MakePipes(pipes) ? fork() : -1;
    if (child < 0) {
        CloseRelays(relays);
        ClosePipes(pipes);
        if (nSignalFd >= 0)
            close(nSignalFd);
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        return {};
    }
    if (child == 0)
        return {false, BecomeWatched(watchman, relays, pipes, nSignalFd, before), {}};
    IgnoreClosedPipes();
    for (Relay& relay : relays)
        CloseIfOpen(relay.nInto);
    return {true, {}, CWatch(child, nSignalFd, std::move(relays), pipes).Run()};
}

void TellWatchmanDone(const WatchmanLink& link, int nExitStatus)
{
    close(STDOUT_FILENO);
    close(STDERR_FILENO);
    Tell(link.watchman, link.nToWatchman, nExitStatus);
}

void DieOfTheWatchedSignal(int nSignal)
{
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    DieOfSignal(nSignal);
}
