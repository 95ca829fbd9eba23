#pragma once

#include <cstddef>
#include <cstdint>

// The hash that buckets blocks when a size class has too many of them to
// compare each with each. It only narrows the search; bytes decide.
uint64_t BlockHash(const char* p, size_t n);

// While one lives, every block hashes alike, as though every two blocks
// collided: the seam through which tests show that bytes, never hashes,
// decide what is equal.
class CBlockHashCollisions
{
public:
    CBlockHashCollisions();
    ~CBlockHashCollisions();
    CBlockHashCollisions(const CBlockHashCollisions&) = delete;
    CBlockHashCollisions& operator=(const CBlockHashCollisions&) = delete;
};
