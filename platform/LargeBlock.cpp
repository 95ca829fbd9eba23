/*
 * Maps and unmaps blocks in whole huge pages; freeing needs the same nBytes as allocating, since
 * the mapped length is worked out again from it.
 */
#include "LargeBlock.h"

#include <cstdint>
#include <sys/mman.h>

namespace {

constexpr size_t kHugePage = 2 * 1024 * 1024;

size_t RoundUp(size_t n, size_t nUnit)
{
    return (n + nUnit - 1) / nUnit * nUnit;
}

} // namespace

void* AllocateLargeBlock(size_t nBytes) noexcept
{
    const size_t nLength = RoundUp(nBytes, kHugePage);
    // Over-allocate by one huge page and trim, so the block starts on one.
    void* pMapped = mmap(nullptr, nLength + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pMapped == MAP_FAILED)
        return nullptr;
    const auto nStart = reinterpret_cast<uintptr_t>(pMapped);
    const uintptr_t nAligned = RoundUp(nStart, kHugePage);
    if (nAligned != nStart)
        munmap(pMapped, nAligned - nStart);
    // With 4 MiB wanted and a mapping from 5 to 11 MiB, the block starts at 6, the head gives back
    // 1 MiB and the tail 2 - 1 = 1 MiB, from 10 on.
    const size_t nTail = kHugePage - (nAligned - nStart);
    if (nTail != 0)
        munmap(reinterpret_cast<void*>(nAligned + nLength), nTail);
    void* pBlock = reinterpret_cast<void*>(nAligned);
    madvise(pBlock, nLength, MADV_HUGEPAGE);
    return pBlock;
}

void FreeLargeBlock(void* pBlock, size_t nBytes) noexcept
{
    if (pBlock)
        munmap(pBlock, RoundUp(nBytes, kHugePage));
}
