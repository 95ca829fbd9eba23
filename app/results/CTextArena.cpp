#include "CTextArena.h"

#include <algorithm>
#include <new>

namespace {

size_t LengthBytesFor(size_t nLength)
{
    size_t nBytes = 1;
    for (; nLength >= 0x80; nLength >>= 7)
        ++nBytes;
    return nBytes;
}

// The length in exactly nBytes bytes, low seven bits first; a shorter
// length than the room was made for keeps its extra zero groups.
void PutLength(size_t nLength, char* pOut, size_t nBytes)
{
    for (size_t i = 0; i < nBytes; ++i, nLength >>= 7)
        pOut[i] = static_cast<char>((nLength & 0x7F) | (i + 1 < nBytes ? 0x80 : 0));
}

} // namespace

CTextArena::Ref CTextArena::Append(QStringView text)
{
    // The UTF-8 length is known only once encoded: room for the length of
    // the longest encoding is kept in front.
    const size_t nMaxTextBytes = static_cast<size_t>(m_encoder.requiredSpace(text.size()));
    const size_t nLengthBytes = LengthBytesFor(nMaxTextBytes);
    const size_t nRoom = m_nHeaderBytes + nLengthBytes + nMaxTextBytes;
    Ref ref = m_nFreeRef;
    if (nRoom > kBlockBytes) {
        // A record bigger than a block gets a block of its own, and the one
        // being filled stays the one being filled.
        NewBlock(nRoom);
        ref = static_cast<Ref>((m_blocks.size() - 1) << kOffsetBits);
    } else if (nRoom > m_nFreeBytes) {
        NewBlock(kBlockBytes);
        m_nFreeRef = static_cast<Ref>((m_blocks.size() - 1) << kOffsetBits);
        m_nFreeBytes = kBlockBytes;
        ref = m_nFreeRef;
    }
    char* pLength = Header(ref) + m_nHeaderBytes;
    char* pEnd = m_encoder.appendToBuffer(pLength + nLengthBytes, text);
    const size_t nTextBytes = static_cast<size_t>(pEnd - (pLength + nLengthBytes));
    PutLength(nTextBytes, pLength, nLengthBytes);
    if (nRoom <= kBlockBytes) {
        const size_t nUsed = m_nHeaderBytes + nLengthBytes + nTextBytes;
        m_nFreeRef += static_cast<Ref>(nUsed);
        m_nFreeBytes -= nUsed;
    }
    return ref;
}

char* CTextArena::NewBlock(size_t nBytes)
{
    if (m_blocks.size() == kMaxBlocks)
        throw std::bad_alloc();
    m_blocks.push_back(std::make_unique_for_overwrite<char[]>(nBytes));
    return m_blocks.back().get();
}

void CTextArena::Clear()
{
    m_blocks.clear();
    m_blocks.shrink_to_fit();
    m_nFreeRef = 0;
    m_nFreeBytes = 0;
}
