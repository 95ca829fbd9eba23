#include "TerminationSignals.h"

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace {

std::atomic<bool> g_bRequested{false};
// The watchman this process runs under, or 0, and the pipe it passes
// signals through when it cannot queue them (set before the taker starts).
pid_t g_watchman = 0;
int g_nFromWatchman = -1;
// Where the taker reads the signals from while it also reads that pipe.
int g_nSignalFd = -1;

sigset_t TerminationSet()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    if (g_watchman != 0)
        sigaddset(&set, PassedOnSignal());
    return set;
}

// The signal to answer, or 0 for one to leave. Under a watchman only what
// it passes on counts: a signal sent to the whole process group (a
// terminal's Ctrl+C) reaches the watchman too, which passes it on.
int SignalToAnswer(int nSignal, const siginfo_t& info)
{
    if (g_watchman == 0)
        return nSignal;
    if (nSignal != PassedOnSignal() || info.si_code != SI_QUEUE || info.si_pid != g_watchman)
        return 0;
    return info.si_value.sival_int;
}

// The first signal asks the run to stop; the second ends the process.
void Answer(int nSignal, bool& bFirstSeen)
{
    if (nSignal == 0)
        return;
    if (bFirstSeen)
        DieOfSignal(nSignal);
    bFirstSeen = true;
    g_bRequested.store(true, std::memory_order_relaxed);
}

// The signal numbers the watchman wrote into the pipe. Its end closed (the
// watchman is gone, and this process with it), the pipe is read no more.
void TakePassedThroughPipe(bool& bFirstSeen)
{
    int nSignal = 0;
    const ssize_t nGot = read(g_nFromWatchman, &nSignal, sizeof nSignal);
    if (nGot == static_cast<ssize_t>(sizeof nSignal))
        Answer(nSignal, bFirstSeen);
    else if (nGot == 0 || (nGot < 0 && errno != EINTR && errno != EAGAIN))
        g_nFromWatchman = -1;
}

void TakeFromSignalFd(bool& bFirstSeen)
{
    signalfd_siginfo taken{};
    if (read(g_nSignalFd, &taken, sizeof taken) != static_cast<ssize_t>(sizeof taken))
        return;
    siginfo_t info{};
    info.si_code = taken.ssi_code;
    info.si_pid = static_cast<pid_t>(taken.ssi_pid);
    info.si_value.sival_int = taken.ssi_int;
    Answer(SignalToAnswer(static_cast<int>(taken.ssi_signo), info), bFirstSeen);
}

// Waits for the signals on a thread that does nothing else. Two identical
// signals sent to a thread stuck in a slow request would merge into one
// pending signal; taken here, each one is seen.
void* TakeSignals(void*)
{
    const sigset_t set = TerminationSet();
    bool bFirstSeen = false;
    while (g_nSignalFd >= 0) {
        pollfd waits[] = {{g_nSignalFd, POLLIN, 0}, {g_nFromWatchman, POLLIN, 0}};
        if (poll(waits, 2, -1) <= 0)
            continue;
        if (waits[0].revents != 0)
            TakeFromSignalFd(bFirstSeen);
        if (waits[1].revents != 0)
            TakePassedThroughPipe(bFirstSeen);
    }
    for (;;) {
        siginfo_t info{};
        const int nTaken = sigwaitinfo(&set, &info);
        if (nTaken < 0)
            continue;  // EINTR: nothing was taken
        Answer(SignalToAnswer(nTaken, info), bFirstSeen);
    }
}

// Where no thread can be started (a tight memory limit), a handler does what
// it can: the first signal sets the flag and gives both back to the system,
// so that the next one of either kind ends the process, as long as it does
// not reach a thread that cannot take it.
void OnTerminationSignal(int)
{
    g_bRequested.store(true, std::memory_order_relaxed);
    struct sigaction fallback{};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(SIGINT, &fallback, nullptr);
    sigaction(SIGTERM, &fallback, nullptr);
}

// Under a watchman, which ends the process itself on the second signal,
// the handler only notes what the watchman passes on.
void OnPassedOnSignal(int, siginfo_t* pInfo, void*)
{
    if (SignalToAnswer(PassedOnSignal(), *pInfo) != 0)
        g_bRequested.store(true, std::memory_order_relaxed);
}

void CatchWithHandler(const sigset_t& set)
{
    struct sigaction action{};
    action.sa_mask = set;
    // Interrupted calls go on; the run sees the request at its next poll.
    action.sa_flags = SA_RESTART;
    if (g_watchman != 0) {
        action.sa_sigaction = OnPassedOnSignal;
        action.sa_flags |= SA_SIGINFO;
        sigaction(PassedOnSignal(), &action, nullptr);
        action = {};
        action.sa_handler = SIG_IGN;
    } else {
        action.sa_handler = OnTerminationSignal;
    }
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

// The taker needs next to no stack; a small one starts under a tight
// address-space limit too.
bool StartTaker()
{
    constexpr size_t kStackSize = 128 * 1024;
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
        return false;
    pthread_attr_setstacksize(&attributes, kStackSize);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    const bool bStarted = pthread_create(&thread, &attributes, TakeSignals, nullptr) == 0;
    pthread_attr_destroy(&attributes);
    return bStarted;
}

} // namespace

const std::atomic<bool>& CatchTerminationSignals(pid_t watchman, int nFromWatchman)
{
    g_watchman = watchman;
    const sigset_t set = TerminationSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    // With a pipe from the watchman to read as well, the taker waits on
    // both; without a signalfd it takes the signals alone.
    if (watchman != 0 && nFromWatchman >= 0) {
        g_nFromWatchman = nFromWatchman;
        g_nSignalFd = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    }
    // The taker lives as long as the process: it holds nothing that needs
    // ending.
    if (!StartTaker())
        CatchWithHandler(set);
    return g_bRequested;
}

int PassedOnSignal()
{
    return SIGRTMIN;
}

void DieOfSignal(int nSignal)
{
    struct sigaction fallback{};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(nSignal, &fallback, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, nSignal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(nSignal);
    // Not reached for the signals it is used with: their default action
    // ends the process.
    _exit(128 + nSignal);
}

void IgnoreClosedPipes()
{
    struct sigaction ignore{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
}
