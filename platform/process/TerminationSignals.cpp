#include "TerminationSignals.h"

#include <cerrno>
#include <csignal>
#include <pthread.h>
#include <unistd.h>

namespace {

std::atomic<bool> g_bRequested{false};
// The watchman this process runs under, or 0 (set before the taker starts).
pid_t g_watchman = 0;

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

// Waits for the signals on a thread that does nothing else. Two identical
// signals sent to a thread stuck in a slow request would merge into one
// pending signal; taken here, each one is seen.
void* TakeSignals(void*)
{
    const sigset_t set = TerminationSet();
    bool bFirstSeen = false;
    for (;;) {
        siginfo_t info{};
        const int nTaken = sigwaitinfo(&set, &info);
        if (nTaken < 0)
            continue;  // EINTR: nothing was taken
        const int nSignal = SignalToAnswer(nTaken, info);
        if (nSignal == 0)
            continue;
        if (bFirstSeen)
            DieOfSignal(nSignal);
        bFirstSeen = true;
        g_bRequested.store(true, std::memory_order_relaxed);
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

const std::atomic<bool>& CatchTerminationSignals(pid_t watchman)
{
    g_watchman = watchman;
    const sigset_t set = TerminationSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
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
