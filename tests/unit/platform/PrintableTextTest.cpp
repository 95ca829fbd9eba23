/*
 * Runs a table of raw strings through PrintableText and compares each result with the text
 * expected on show. Some rows hold sequences to be escaped, others close neighbours that must pass
 * unchanged, so both sides of a boundary are pinned.
 */
#include "PrintableText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

struct PrintableCase
{
    const char* pszWhat;
    // A std::string carries its length, so the row with a NUL inside, written with the s suffix,
    // is not cut at that byte.
    std::string raw;
    std::string shown;
};

TEST(PrintableTextTest, ShowsControlsAndInvalidBytesAsEscapesAndKeepsTheRest)
{
    // Expected escapes go byte by byte over the UTF-8 form: U+202E is e2 80 ae and shows as three
    // \x groups. The literal before "2J" is split off because a hex escape would otherwise take
    // the 2 as another digit.
    const PrintableCase cases[] = {
        {"plain text", "/home/user/photo.jpg", "/home/user/photo.jpg"},
        {"UTF-8 kept", "写真/フォルダ２ é 😀", "写真/フォルダ２ é 😀"},
        {"newline forging a line", "a\n/etc/passwd: No such file", "a\\n/etc/passwd: No such file"},
        {"tab and carriage return", "a\tb\rc", "a\\tb\\rc"},
        {"terminal title sequence", "\x1b]0;x\a", "\\x1b]0;x\\x07"},
        {"NUL inside", "a\0b"s, "a\\x00b"},
        {"DEL", "a\x7f", "a\\x7f"},
        {"C1 control (U+009B, CSI)", "a\xc2\x9b" "2J", "a\\xc2\\x9b2J"},
        {"right-to-left override (U+202E)", "evil\u202Etxt.exe", "evil\\xe2\\x80\\xaetxt.exe"},
        {"every bidirectional embedding, override and isolate",
         "\u202A\u202B\u202C\u202D\u2066\u2067\u2068\u2069",
         "\\xe2\\x80\\xaa\\xe2\\x80\\xab\\xe2\\x80\\xac\\xe2\\x80\\xad"
         "\\xe2\\x81\\xa6\\xe2\\x81\\xa7\\xe2\\x81\\xa8\\xe2\\x81\\xa9"},
        {"line and paragraph separators", "a\u2028b\u2029", "a\\xe2\\x80\\xa8b\\xe2\\x80\\xa9"},
        {"their neighbours are text", "\u2027\u2030\u2065\u206A", "\u2027\u2030\u2065\u206A"},
        {"no-break space is not a control", "a\xc2\xa0" "b", "a\xc2\xa0" "b"},
        {"byte that is not UTF-8", "caf\xe9", "caf\\xe9"},
        {"sequence cut short at the end", "a\xe3\x81", "a\\xe3\\x81"},
        {"overlong slash", "\xc0\xaf", "\\xc0\\xaf"},
        {"surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"past U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        {"backslash, so escapes stay unambiguous", "a\\x1b\\n", "a\\\\x1b\\\\n"},
        {"empty", "", ""},
    };
    for (const PrintableCase& c : cases)
        EXPECT_EQ(PrintableText(c.raw), c.shown) << c.pszWhat;
}

} // namespace
