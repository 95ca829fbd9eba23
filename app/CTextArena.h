#pragma once

#include <QStringEncoder>
#include <QStringView>

#include <memory>
#include <string_view>
#include <vector>

// UTF-8 copies of many short texts, packed end to end in big blocks. A walk
// adds a line for every file; one heap block per line would cost an
// allocation each, and the encoder's worst-case room (three bytes a
// character) would stay with every one of them.
class CTextArena
{
public:
    // The bytes stay where they are until Clear.
    std::string_view Append(QStringView text);
    void Clear();

private:
    static constexpr size_t kBlockBytes = 256 * 1024;

    QStringEncoder m_encoder{QStringEncoder::Utf8, QStringEncoder::Flag::Stateless};
    std::vector<std::unique_ptr<char[]>> m_blocks;
    char* m_pFree = nullptr;
    size_t m_nFreeBytes = 0;
};
