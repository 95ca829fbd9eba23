#include "ResourceLimits.h"

#include <algorithm>
#include <sys/resource.h>

int GetOpenFileBudget()
{
    constexpr long kReserve = 64;
    constexpr long kMost = 1024;
    rlimit limit{};
    long nLimit = 256;
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        nLimit = static_cast<long>(limit.rlim_cur);
    else if (limit.rlim_cur == RLIM_INFINITY)
        nLimit = 2 * (kMost + kReserve);
    return static_cast<int>(std::clamp((nLimit - kReserve) / 2, 2L, kMost));
}
