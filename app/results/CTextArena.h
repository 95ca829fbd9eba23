#pragma once

#include <QStringEncoder>
#include <QStringView>

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

// UTF-8 copies of many short texts, packed end to end in big blocks, each
// after a fixed-size header of the caller's. A walk adds a line for every
// file; one heap block per line would cost an allocation each, and the
// encoder's worst-case room (three bytes a character) would stay with every
// one of them. A record is named by a 32-bit reference (block and offset),
// half a pointer; its text's length sits between header and text (one byte
// for a text of up to 127 bytes). What a comparison of two records reads,
// header and text, lies together in memory.
class CTextArena
{
public:
    using Ref = uint32_t;

    explicit CTextArena(size_t nHeaderBytes = 0) : m_nHeaderBytes(nHeaderBytes) {}

    // The header's bytes are left for the caller to write. Throws
    // std::bad_alloc when the references run out (4 GiB of records).
    Ref Append(QStringView text);
    // The bytes stay where they are until Clear.
    char* Header(Ref ref) { return m_blocks[ref >> kOffsetBits].get() + (ref & kOffsetMask); }
    const char* Header(Ref ref) const { return m_blocks[ref >> kOffsetBits].get() + (ref & kOffsetMask); }
    std::string_view Text(Ref ref) const
    {
        const auto* p = reinterpret_cast<const unsigned char*>(Header(ref) + m_nHeaderBytes);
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

    size_t m_nHeaderBytes;
    QStringEncoder m_encoder{QStringEncoder::Utf8, QStringEncoder::Flag::Stateless};
    std::vector<std::unique_ptr<char[]>> m_blocks;
    Ref m_nFreeRef = 0;  // where the next record goes in the block being filled
    size_t m_nFreeBytes = 0;
};
