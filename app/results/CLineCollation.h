#pragma once

#include <QLocale>

#include <array>
#include <cstdint>
#include <string_view>

struct UCollator;

// The user locale's collation, ignoring case, as QCollator orders texts with
// Qt::CaseInsensitive, over UTF-8 texts.
//
// A list of a few hundred thousand lines cannot afford a collation key a
// line (a QCollatorSortKey is two heap blocks, 150 to 200 bytes): it keeps
// only the first bytes of each key (KeyPrefixOf), which order most pairs of
// lines with an integer comparison or two, and compares the texts themselves
// (Compare) when the prefixes are equal.
class CLineCollation
{
public:
    // The key's first bytes, big-endian in each word, so that the words
    // compare as the bytes do; zeros past the key's end. 24 bytes hold the
    // first eight to twenty-odd characters: with 16, lines that begin alike
    // (a group line's count, a camera's name prefix) were compared by their
    // texts so often that the list got slower than with whole keys.
    static constexpr size_t kPrefixWords = 3;
    using KeyPrefix = std::array<uint64_t, kPrefixWords>;

    explicit CLineCollation(const QLocale& locale);
    ~CLineCollation();
    CLineCollation(const CLineCollation&) = delete;
    CLineCollation& operator=(const CLineCollation&) = delete;

    KeyPrefix KeyPrefixOf(std::string_view utf8Text) const;
    // Negative, zero or positive as a sorts before, equal to or after b.
    int Compare(std::string_view utf8A, std::string_view utf8B) const;

    // The order of two lines by their prefixes, then their texts; equal
    // prefixes of different keys are rare, so Compare is seldom called.
    static int ComparePrefixes(const KeyPrefix& a, const KeyPrefix& b)
    {
        for (size_t i = 0; i < kPrefixWords; ++i)
            if (a[i] != b[i])
                return a[i] < b[i] ? -1 : 1;
        return 0;
    }

private:
    // Null under the C locale, whose order is that of the case-folded code
    // points (QCollator's there), and should the library fail to open one.
    UCollator* m_pCollator = nullptr;
};
