/*
 * Mixes a block's bytes and its length into 64 bits, or returns 0 for every block while the
 * process-wide flag is set by a CBlockHashCollisions object.
 */
#include "BlockHash.h"

#include <atomic>
#include <cstring>

namespace {

std::atomic<bool> g_bAllCollide{false};

} // namespace

// Four independent lanes keep the multiplier busy; only used to bucket.
uint64_t BlockHash(const char* p, size_t n)
{
    if (g_bAllCollide.load(std::memory_order_relaxed))
        return 0;
    uint64_t lanes[4] = {0x9E3779B97F4A7C15ull ^ n, 0xC2B2AE3D27D4EB4Full, 0x165667B19E3779F9ull,
                         0x27D4EB2F165667C5ull};
    size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        for (int k = 0; k < 4; ++k) {
            uint64_t w;
            // Copied rather than read through a cast pointer, as p need not be aligned for 8-byte
            // access.
            std::memcpy(&w, p + i + 8 * k, 8);
            lanes[k] = (lanes[k] ^ w) * 0xBF58476D1CE4E5B9ull;
            lanes[k] ^= lanes[k] >> 31;
        }
    }
    uint64_t h = lanes[0] ^ (lanes[1] * 3) ^ (lanes[2] * 5) ^ (lanes[3] * 7);
    // Takes the tail the lanes left: of 70 bytes, two rounds cover 64 and this loop the last 6.
    for (; i < n; ++i)
        h = (h ^ static_cast<unsigned char>(p[i])) * 0x94D049BB133111EBull;
    return h ^ (h >> 29);
}

CBlockHashCollisions::CBlockHashCollisions()
{
    g_bAllCollide.store(true, std::memory_order_relaxed);
}

CBlockHashCollisions::~CBlockHashCollisions()
{
    g_bAllCollide.store(false, std::memory_order_relaxed);
}
