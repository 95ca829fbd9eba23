#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Seeded generator with a fixed algorithm, so a seed gives the same trees on
// every machine and library (the standard distributions do not promise that).
class CRandom
{
public:
    explicit CRandom(uint64_t nSeed)
    {
        for (uint64_t& word : m_state)
            word = SplitMix(nSeed);
    }

    uint64_t Next()
    {
        const uint64_t nResult = Rotate(m_state[1] * 5, 7) * 9;
        const uint64_t nShifted = m_state[1] << 17;
        m_state[2] ^= m_state[0];
        m_state[3] ^= m_state[1];
        m_state[1] ^= m_state[2];
        m_state[0] ^= m_state[3];
        m_state[2] ^= nShifted;
        m_state[3] = Rotate(m_state[3], 45);
        return nResult;
    }

    // Uniform in [0, nBound); nBound > 0.
    uint64_t Below(uint64_t nBound)
    {
        const uint64_t nLimit = -nBound % nBound; // values below this would bias the result
        for (;;) {
            const uint64_t n = Next();
            if (n >= nLimit)
                return n % nBound;
        }
    }

    // Uniform in [nLow, nHigh].
    uint64_t Between(uint64_t nLow, uint64_t nHigh) { return nLow + Below(nHigh - nLow + 1); }

    // Uniform in [0, 1).
    double Unit() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }

    // Fills whole 8-byte words from the stream, so a stream cut into chunks
    // whose sizes are multiples of 8 gives the same bytes as one long fill.
    void Fill(char* pBytes, size_t nCount)
    {
        size_t i = 0;
        for (; i + 8 <= nCount; i += 8) {
            const uint64_t n = Next();
            std::memcpy(pBytes + i, &n, 8);
        }
        if (i < nCount) {
            const uint64_t n = Next();
            std::memcpy(pBytes + i, &n, nCount - i);
        }
    }

private:
    static uint64_t Rotate(uint64_t n, int nBits) { return (n << nBits) | (n >> (64 - nBits)); }

    static uint64_t SplitMix(uint64_t& nSeed)
    {
        uint64_t z = (nSeed += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    uint64_t m_state[4];
};
