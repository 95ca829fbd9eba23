#pragma once

#include "CReadOnlyFile.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

// Whether two blocks read at the same offset hold the same count of the
// same bytes. Every decision that two files are equal comes down to this,
// block after block, wherever it is made: the sorting of a size class and
// the check made again before acting on a copy.
inline bool SameBlock(const char* pA, size_t nCountA, const char* pB, size_t nCountB)
{
    return nCountA == nCountB && std::memcmp(pA, pB, nCountA) == 0;
}

// Checks two open files for equal contents once more, right before a copy
// is acted on (moved to the trash, or replaced by a hard link to the
// other): both must hold exactly nSize bytes, the size they were grouped
// by, and those the same. Its buffers are kept from pair to pair, so
// thousands of small files do not each cost two fresh ones.
class CFileEquality
{
public:
    // Reads both files to their end. Throws CFileException on a read error.
    bool HaveEqualBytes(CReadOnlyFile& a, CReadOnlyFile& b, uint64_t nSize);

private:
    std::vector<char> m_bufferA, m_bufferB;
};
