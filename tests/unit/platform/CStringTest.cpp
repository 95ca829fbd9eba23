/*
 * Checks that formatting gives exact bytes at the awkward ends: the largest 64-bit number,
 * Japanese text, empty arguments, long results and invalid UTF-8. A second test reuses one string
 * to show that Format replaces what it held.
 */
#include "CRecordingHost.h"
#include "CString.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

TEST(CStringTest, FormatComposesTheTextsTheRunWrites)
{
    const std::string strLong(5000, 'x');
    struct Case
    {
        CString strActual;
        std::string strExpected;
    };
    // UINT64_MAX is cast because %llu takes an unsigned long long, while uint64_t may be another
    // type of the same width. The long row yields 5004 bytes.
    const Case cases[] = {
        {CString::Formatted("%s : %llu バイト", "a.txt", 5368709123ull), "a.txt : 5368709123 バイト"},
        {CString::Formatted("%s : %llu バイト", "max", static_cast<unsigned long long>(UINT64_MAX)),
         "max : 18446744073709551615 バイト"},
        {CString::Formatted("重複ファイル数 %d：%s", 3, "名前.txt"), "重複ファイル数 3：名前.txt"},
        {CString::Formatted("調査 残り %d ファイル", 0), "調査 残り 0 ファイル"},
        {CString::Formatted("<%s> directory", ""), "<> directory"},
        {CString::Formatted("%s", ""), ""},
        // Longer than any fixed buffer a formatter might start with.
        {CString::Formatted("%s/%s", strLong.c_str(), "end"), strLong + "/end"},
        // Bytes that are not valid UTF-8 pass through untouched.
        {CString::Formatted("%s/%s", "\xff\xfe", "\x80"), "\xff\xfe/\x80"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.strActual.str(), c.strExpected);
}

TEST(CStringTest, FormatReplacesEarlierContents)
{
    CString str("a much longer text than what follows");
    // Nothing of the longer text may remain behind the single digit.
    str.Format("%d", 7);
    EXPECT_EQ(str, CString("7"));
    str.Format("%s", "");
    EXPECT_TRUE(str.IsEmpty());
    EXPECT_EQ(str.GetLength(), 0u);
}

} // namespace
