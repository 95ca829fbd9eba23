/*
 * Packs UTF-8 copies of texts end to end in heap blocks. Clear frees the blocks, so views returned
 * by Append must not be used after it.
 */
#include "CTextArena.h"

#include <algorithm>

std::string_view CTextArena::Append(QStringView text)
{
    const size_t nRoom = static_cast<size_t>(m_encoder.requiredSpace(text.size()));
    // The room is the encoder's worst case, so a block can end with unused bytes.
    if (nRoom > m_nFreeBytes) {
        const size_t nBlockBytes = std::max(kBlockBytes, nRoom);
        m_blocks.push_back(std::make_unique_for_overwrite<char[]>(nBlockBytes));
        m_pFree = m_blocks.back().get();
        m_nFreeBytes = nBlockBytes;
    }
    char* pStart = m_pFree;
    char* pEnd = m_encoder.appendToBuffer(pStart, text);
    const size_t nLength = static_cast<size_t>(pEnd - pStart);
    m_pFree = pEnd;
    m_nFreeBytes -= nLength;
    return {pStart, nLength};
}

void CTextArena::Clear()
{
    m_blocks.clear();
    m_blocks.shrink_to_fit();
    m_pFree = nullptr;
    m_nFreeBytes = 0;
}
