/*
 * Turns raw bytes into text that can stand in a JSON document, as a quoted string or as Base64,
 * and checks bytes for well-formed UTF-8. The check and the string writer both walk their input
 * one sequence at a time through Utf8SequenceLength, so they agree on what is well formed. A
 * length of 0 ends the check with false, while the writer puts in a replacement character and goes
 * on.
 */
#include "JsonText.h"

#include "PrintableText.h"

#include <algorithm>
#include <cstdint>

namespace {

// Length of the well-formed UTF-8 sequence at the start of the bytes, or 0
// when they do not start with one.
size_t Utf8SequenceLength(std::string_view bytes)
{
    // The bytes must not be empty, since the lead is read without a size check.
    const auto byteAt = [&](size_t i) { return static_cast<uint8_t>(bytes[i]); };
    const uint8_t lead = byteAt(0);
    if (lead < 0x80)
        return 1;
    size_t nLength;
    // Only the second byte's range depends on the lead: E0 80 80 is turned away because 0x80 is
    // below 0xA0. Later bytes may be anything from 0x80 to 0xBF.
    uint8_t secondLow = 0x80, secondHigh = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF)
        nLength = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        nLength = 3;
        if (lead == 0xE0)
            secondLow = 0xA0;   // shorter forms are overlong
        else if (lead == 0xED)
            secondHigh = 0x9F;  // U+D800..U+DFFF are surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        nLength = 4;
        if (lead == 0xF0)
            secondLow = 0x90;
        else if (lead == 0xF4)
            secondHigh = 0x8F;  // nothing past U+10FFFF
    } else
        return 0;
    // The size is compared first, so a sequence cut off by the end of the input is refused before
    // its missing bytes are read.
    if (bytes.size() < nLength || byteAt(1) < secondLow || byteAt(1) > secondHigh)
        return 0;
    for (size_t i = 2; i < nLength; ++i)
        if ((byteAt(i) & 0xC0) != 0x80)
            return 0;
    return nLength;
}

constexpr char kHex[] = "0123456789abcdef";

void AppendCodePointEscape(std::string& out, char32_t codePoint)
{
    out += "\\u";
    // Four bits at a time, highest first: U+202E gives the digits 2, 0, 2, e.
    for (int nShift = 12; nShift >= 0; nShift -= 4)
        out += kHex[(codePoint >> nShift) & 0xF];
}

// The code point of a well-formed sequence of two bytes or more.
char32_t CodePointOf(std::string_view sequence)
{
    const auto lead = static_cast<uint8_t>(sequence[0]);
    // The lead gives its low 5, 4 or 3 bits and each later byte 6 more: E2 82 AC gives 2, 2 and
    // 0x2C, together U+20AC.
    char32_t codePoint = lead & (sequence.size() == 2 ? 0x1F : sequence.size() == 3 ? 0x0F : 0x07);
    for (size_t i = 1; i < sequence.size(); ++i)
        codePoint = (codePoint << 6) | (static_cast<uint8_t>(sequence[i]) & 0x3F);
    return codePoint;
}

void AppendEscaped(std::string& out, char ch, bool bForScreen)
{
    switch (ch) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    }
    const auto byte = static_cast<uint8_t>(ch);
    // JSON allows no raw byte below 0x20 in a string. Those without a short form above are escaped
    // by number here, 0x1B as 001b.
    if (byte < 0x20 || (bForScreen && IsHiddenFromScreen(byte))) {
        AppendCodePointEscape(out, byte);
        return;
    }
    out += ch;
}

} // namespace

bool IsValidUtf8(std::string_view bytes)
{
    while (!bytes.empty()) {
        const size_t nLength = Utf8SequenceLength(bytes);
        if (nLength == 0)
            return false;
        bytes.remove_prefix(nLength);
    }
    return true;
}

std::string JsonStringOf(std::string_view bytes, bool bForScreen)
{
    std::string out = "\"";
    out.reserve(bytes.size() + 2);
    while (!bytes.empty()) {
        const size_t nLength = Utf8SequenceLength(bytes);
        if (nLength == 0) {
            out += "\xEF\xBF\xBD";
            // Only one byte is skipped, so a good character after a broken start survives: E2 41
            // gives U+FFFD and then A.
            bytes.remove_prefix(1);
        } else if (nLength == 1) {
            AppendEscaped(out, bytes[0], bForScreen);
            bytes.remove_prefix(1);
        } else {
            const std::string_view sequence = bytes.substr(0, nLength);
            if (bForScreen && IsHiddenFromScreen(CodePointOf(sequence)))
                AppendCodePointEscape(out, CodePointOf(sequence));
            else
                out += sequence;
            bytes.remove_prefix(nLength);
        }
    }
    out += '"';
    return out;
}

std::string Base64Of(std::string_view bytes)
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t nTaken = std::min<size_t>(3, bytes.size() - i);
        uint32_t bits = 0;
        for (size_t k = 0; k < 3; ++k)
            bits = (bits << 8) | (k < nTaken ? static_cast<uint8_t>(bytes[i + k]) : 0);
        // The bytes taken fill one character more than their number, and padding fills the rest.
        // The single byte 0x4D makes bits 0x4D0000, whose first two groups of six bits are 19 and
        // 16: TQ==.
        for (size_t k = 0; k < 4; ++k)
            out += k <= nTaken ? kAlphabet[(bits >> (18 - 6 * k)) & 0x3F] : '=';
    }
    return out;
}
