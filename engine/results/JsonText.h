#pragma once

#include <string>
#include <string_view>

// Pieces of JSON text for file names, which are bytes, not text.

// True when the bytes are well-formed UTF-8 (no overlong forms, no
// surrogates, nothing past U+10FFFF).
bool IsValidUtf8(std::string_view bytes);

// The bytes as a quoted JSON string. Every byte that does not belong to a
// well-formed UTF-8 sequence becomes U+FFFD, so the result is always valid
// JSON; callers that need the exact bytes also write Base64Of(). For a
// screen, the characters that would move, hide or reorder text there (see
// IsHiddenFromScreen) are written as \u escapes too: the same string to a
// JSON reader, and harmless on a terminal.
std::string JsonStringOf(std::string_view bytes, bool bForScreen = false);

// Standard Base64 (RFC 4648, with padding) of the bytes.
std::string Base64Of(std::string_view bytes);
