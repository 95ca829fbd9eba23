#pragma once

#include <string>
#include <string_view>

// Text for a person to read on one line (a terminal, a message box): names
// are raw bytes, and a name may hold a newline that would forge a second
// line or an escape sequence a terminal would obey. Control characters
// (C0, DEL and C1), the bidirectional controls that reorder what follows
// them (U+202A-U+202E, U+2066-U+2069), the line and paragraph separators
// (U+2028, U+2029) and bytes that are not part of valid UTF-8 come out as
// escapes (\n, \t, \r, \x1b, \xff, \xe2\x80\xae: each \xHH stands for one
// byte), and a backslash as \\, so every escape reads back to exactly one
// set of bytes. Everything else is kept as it is.
std::string PrintableText(std::string_view text);

// True for a code point that PrintableText shows as an escape: one that
// would move, hide or reorder text on a screen rather than show itself.
bool IsHiddenFromScreen(char32_t codePoint);
