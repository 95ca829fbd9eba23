/*
 * Reads two files in step, 256 KiB at most at a time, giving up at the first short or differing
 * block, then tries one byte at nSize to see that both end there.
 */
#include "FileEquality.h"

#include <algorithm>

bool CFileEquality::HaveEqualBytes(CReadOnlyFile& a, CReadOnlyFile& b, uint64_t nSize)
{
    constexpr size_t kBlock = 256 * 1024;
    const size_t nBuffer = static_cast<size_t>(std::min<uint64_t>(kBlock, std::max<uint64_t>(nSize, 1)));
    if (m_bufferA.size() < nBuffer) {
        m_bufferA.resize(nBuffer);
        m_bufferB.resize(nBuffer);
    }
    for (uint64_t nOffset = 0; nOffset < nSize; nOffset += kBlock) {
        const size_t nWanted = static_cast<size_t>(std::min<uint64_t>(kBlock, nSize - nOffset));
        const size_t nGotA = a.ReadAt(nOffset, m_bufferA.data(), nWanted);
        const size_t nGotB = b.ReadAt(nOffset, m_bufferB.data(), nWanted);
        // A's count is checked against nWanted because two files cut short alike would still match
        // each other.
        if (nGotA != nWanted || !SameBlock(m_bufferA.data(), nGotA, m_bufferB.data(), nGotB))
            return false;
    }
    // Neither may have grown past the size since it was opened.
    char chA, chB;
    return a.ReadAt(nSize, &chA, 1) == 0 && b.ReadAt(nSize, &chB, 1) == 0;
}
