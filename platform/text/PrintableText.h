#pragma once

#include <string>
#include <string_view>

// Text for a person to read on one line (a terminal, a message box): names
// are raw bytes, and a name may hold a newline that would forge a second
// line or an escape sequence a terminal would obey. Control characters
// (C0, DEL and C1) and bytes that are not part of valid UTF-8 come out as
// escapes (\n, \t, \r, \x1b, \xff: each \xHH stands for one byte), and a
// backslash as \\, so every escape reads back to exactly one set of bytes.
// Everything else is kept as it is.
std::string PrintableText(std::string_view text);
