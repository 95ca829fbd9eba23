#include "TerminationSignals.h"

#include <csignal>

namespace {

std::atomic<bool> g_bRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

void OnTerminationSignal(int)
{
    g_bRequested.store(true, std::memory_order_relaxed);
}

} // namespace

const std::atomic<bool>& CatchTerminationSignals()
{
    struct sigaction action{};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted calls go on; the handler goes after its first call.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    return g_bRequested;
}
