#include "TerminationSignals.h"

#include <cerrno>
#include <csignal>
#include <pthread.h>
#include <thread>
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
void TakeSignals()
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

} // namespace

const std::atomic<bool>& CatchTerminationSignals()
{
    const sigset_t set = TerminationSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    // Lives as long as the process: it holds nothing that needs ending.
    std::thread(TakeSignals).detach();
    return g_bRequested;
}

void IgnoreClosedPipes()
{
    struct sigaction ignore{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
}
