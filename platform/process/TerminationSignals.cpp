#include "TerminationSignals.h"

#include <cerrno>
#include <csignal>
#include <pthread.h>
#include <unistd.h>

namespace {

std::atomic<bool> g_bRequested{false};

sigset_t TerminationSet()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

// Ends the process the way the signal itself would have, so the exit status
// says which signal it was.
[[noreturn]] void DieOf(int nSignal)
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
    // Not reached: the default action of both signals ends the process.
    _exit(128 + nSignal);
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
        const int nSignal = sigwaitinfo(&set, &info);
        if (nSignal < 0)
            continue;  // EINTR: nothing was taken
        if (bFirstSeen)
            DieOf(nSignal);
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

void CatchWithHandler(const sigset_t& set)
{
    struct sigaction action{};
    action.sa_handler = OnTerminationSignal;
    action.sa_mask = set;
    // Interrupted calls go on; the run sees the request at its next poll.
    action.sa_flags = SA_RESTART;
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

const std::atomic<bool>& CatchTerminationSignals()
{
    const sigset_t set = TerminationSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    // The taker lives as long as the process: it holds nothing that needs
    // ending.
    if (!StartTaker())
        CatchWithHandler(set);
    return g_bRequested;
}

void IgnoreClosedPipes()
{
    struct sigaction ignore{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
}
