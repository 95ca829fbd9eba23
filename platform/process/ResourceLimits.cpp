/*
 * Raises the process's descriptor limit, works out how many files a task may hold open, and sets
 * up the heap. The budget comes from the soft limit and the count of open descriptors, both read
 * afresh on each call, so raising the limit first can enlarge it. Where the system gives no
 * answer, estimates stand in: 256 for an unreadable limit, probing by number without /proc.
 */
#include "ResourceLimits.h"

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr rlim_t kWantedLimit = 65536;
constexpr long kReserve = 64;
constexpr long kMost = 4096;
// Without /proc, descriptors are looked up one by one up to this number.
constexpr long kMostProbed = 65536;

long CurrentLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 256;
    // No limit becomes 8256, just enough for the budget to reach kMost with nothing open.
    return limit.rlim_cur == RLIM_INFINITY ? 2 * kMost + kReserve : static_cast<long>(limit.rlim_cur);
}

int CountByProbing(long nLimit)
{
    int nCount = 0;
    for (long nFd = 0; nFd < std::min(nLimit, kMostProbed); ++nFd)
        if (fcntl(static_cast<int>(nFd), F_GETFD) != -1)
            ++nCount;
    return nCount;
}

} // namespace

void RaiseOpenFileLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= kWantedLimit)
        return;
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? kWantedLimit : std::min(limit.rlim_max, kWantedLimit);
    setrlimit(RLIMIT_NOFILE, &limit);
}

int CountOpenDescriptors()
{
    DIR* pDir = opendir("/proc/self/fd");
    if (!pDir)
        return CountByProbing(CurrentLimit());
    int nCount = 0;
    while (const dirent* pEntry = readdir(pDir))
        if (pEntry->d_name[0] != '.')
            ++nCount;
    closedir(pDir);
    return nCount - 1; // the listing's own descriptor
}

int GetOpenFileBudget()
{
    const long nFree = std::max(CurrentLimit() - CountOpenDescriptors(), 0L);
    // With a limit of 1024 and 4 open, 1020 are free, 64 are reserved and the budget is 478. With
    // 10 free, the reserve shrinks to 5 and the budget is 2.
    const long nReserve = std::min(kReserve, nFree / 2);
    return static_cast<int>(std::clamp((nFree - nReserve) / 2, static_cast<long>(kMinimumOpenFiles), kMost));
}

bool CanOpenMinimumFiles()
{
    int fds[kMinimumOpenFiles];
    int nOpened = 0;
    while (nOpened < kMinimumOpenFiles) {
        // O_PATH takes up a descriptor without needing read permission on the directory.
        const int nFd = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (nFd < 0)
            break;
        fds[nOpened++] = nFd;
    }
    const bool bAll = nOpened == kMinimumOpenFiles;
    while (nOpened > 0)
        close(fds[--nOpened]);
    return bAll;
}

void ShareOneHeap()
{
    mallopt(M_ARENA_MAX, 1);
}
