/*
 * Works on the soft descriptor limit; the budget reads it afresh, so raising the limit first can
 * give a larger budget.
 */
#include "ResourceLimits.h"

#include <algorithm>
#include <sys/resource.h>

namespace {

constexpr rlim_t kWantedLimit = 65536;
constexpr long kReserve = 64;
constexpr long kMost = 4096;

} // namespace

void RaiseOpenFileLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= kWantedLimit)
        return;
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? kWantedLimit : std::min(limit.rlim_max, kWantedLimit);
    setrlimit(RLIMIT_NOFILE, &limit);
}

int GetOpenFileBudget()
{
    rlimit limit{};
    long nLimit = 256;
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0)
        nLimit = limit.rlim_cur == RLIM_INFINITY ? 2 * kMost + kReserve : static_cast<long>(limit.rlim_cur);
    // A soft limit of 1024 gives (1024 - 64) / 2 = 480; one of 65 would give 0 and is lifted to 2.
    return static_cast<int>(std::clamp((nLimit - kReserve) / 2, 2L, kMost));
}
