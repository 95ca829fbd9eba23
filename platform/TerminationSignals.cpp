#include "TerminationSignals.h"

#include <csignal>

namespace {

std::atomic<bool> g_bRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

// The first SIGINT or SIGTERM asks the run to stop and gives both back to
// the system, so that the next one of either kind ends the process at once.
// Both are blocked while this runs, so a second one that arrives meanwhile
// waits for the reset and then ends the process too.
void OnTerminationSignal(int)
{
    g_bRequested.store(true, std::memory_order_relaxed);
    struct sigaction fallback{};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(SIGINT, &fallback, nullptr);
    sigaction(SIGTERM, &fallback, nullptr);
}

} // namespace

const std::atomic<bool>& CatchTerminationSignals()
{
    struct sigaction action{};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    // Interrupted calls go on; the run sees the request at its next poll.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    return g_bRequested;
}

void IgnoreClosedPipes()
{
    struct sigaction ignore{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
}
