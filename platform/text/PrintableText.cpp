/*
 * Decodes the text from its front, one sequence at a time, and lets each result pick the branch:
 * an invalid byte is escaped alone, a hidden code point is escaped byte by byte, and the rest is
 * copied. The decoder reads the first byte unchecked, so it needs a non-empty view, which the main
 * loop's condition ensures.
 */
#include "PrintableText.h"

#include <cstdint>

namespace {

// The length of the valid UTF-8 sequence at the start of text and its code
// point; 0 when the first byte starts none (overlong forms, surrogates and
// code points past U+10FFFF are not valid).
size_t ValidSequenceAt(std::string_view text, char32_t& codePoint)
{
    const auto byte = [&text](size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t lead = byte(0);
    size_t nLength = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    // C0 and C1 could only start overlong forms, and leads above F4 would pass U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        nLength = 2;
        codePoint = lead & 0x1F;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        nLength = 3;
        codePoint = lead & 0x0F;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        nLength = 4;
        codePoint = lead & 0x07;
        minimum = 0x10000;
    } else {
        return 0;
    }
    if (text.size() < nLength)
        return 0;
    // For e2 80 ae the lead leaves 0x2, then 0x80, then 0x202E.
    for (size_t i = 1; i < nLength; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
        codePoint = (codePoint << 6) | (byte(i) & 0x3F);
    }
    // The minimum rejects overlong forms the lead byte lets through: e0 80 80 decodes to 0, below
    // 0x800.
    if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return 0;
    return nLength;
}

void AppendByteEscape(std::string& out, uint8_t byte)
{
    constexpr char kDigits[] = "0123456789abcdef";
    out += "\\x";
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0x0F];
}

void AppendEscaped(std::string& out, std::string_view bytes)
{
    for (const char ch : bytes) {
        switch (ch) {
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        // Bytes of a multi-byte sequence are all 0x80 or above, so they land here: U+0085 becomes
        // \xc2\x85.
        default: AppendByteEscape(out, static_cast<uint8_t>(ch)); break;
        }
    }
}

} // namespace

bool IsHiddenFromScreen(char32_t codePoint)
{
    const bool bControl = codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F);
    const bool bSeparator = codePoint == 0x2028 || codePoint == 0x2029;
    const bool bBidirectional = (codePoint >= 0x202A && codePoint <= 0x202E) || (codePoint >= 0x2066 && codePoint <= 0x2069);
    return bControl || bSeparator || bBidirectional;
}

std::string PrintableText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        char32_t codePoint = 0;
        const size_t nLength = ValidSequenceAt(text, codePoint);
        if (nLength == 0) {
            AppendEscaped(out, text.substr(0, 1));
            // Dropping just one byte lets decoding resume at the next: e6 97 '-' gives \xe6\x97-,
            // with the dash kept.
            text.remove_prefix(1);
            continue;
        }
        if (codePoint == '\\')
            out += "\\\\";
        else if (IsHiddenFromScreen(codePoint))
            AppendEscaped(out, text.substr(0, nLength));
        else
            out += text.substr(0, nLength);
        text.remove_prefix(nLength);
    }
    return out;
}
