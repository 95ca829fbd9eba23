#pragma once

#include <QStringEncoder>
#include <QStringView>

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

// UTF-8 copies of many short texts, packed end to end in big blocks. A walk
// adds a line for every file; one heap block per line would cost an
// allocation each, and the encoder's worst-case room (three bytes a
// character) would stay with every one of them. A text is named by a 32-bit
// reference (block and offset), half a pointer, and carries its length in
// front of it (one byte for a text of up to 127 bytes).
class CTextArena
{
public:
    using Ref = uint32_t;

    // Throws std::bad_alloc when the references run out (4 GiB of text).
    Ref Append(QStringView text);
    // The bytes stay where they are until Clear.
    std::string_view Text(Ref ref) const
    {
        const auto* p = reinterpret_cast<const unsigned char*>(m_blocks[ref >> kOffsetBits].get() + (ref & kOffsetMask));
        size_t nLength = 0;
        for (unsigned nShift = 0;; nShift += 7) {
            const unsigned char byte = *p++;
            nLength |= static_cast<size_t>(byte & 0x7F) << nShift;
            if (byte < 0x80)
                break;
        }
        return {reinterpret_cast<const char*>(p), nLength};
    }
    void Clear();

private:
    static constexpr unsigned kOffsetBits = 18;
    static constexpr size_t kBlockBytes = size_t{1} << kOffsetBits;
    static constexpr Ref kOffsetMask = static_cast<Ref>(kBlockBytes - 1);
    static constexpr size_t kMaxBlocks = size_t{1} << (32 - kOffsetBits);

    char* NewBlock(size_t nBytes);

    QStringEncoder m_encoder{QStringEncoder::Utf8, QStringEncoder::Flag::Stateless};
    std::vector<std::unique_ptr<char[]>> m_blocks;
    Ref m_nFreeRef = 0;  // where the next text goes in the block being filled
    size_t m_nFreeBytes = 0;
};
