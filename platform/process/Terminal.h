#pragma once

#include <cstdio>

// True when standard error is a terminal, where progress lines belong.
bool IsStandardErrorTerminal();

// True when the stream writes to a terminal, where a person reads what it
// says and names must be shown, not sent as they are.
bool IsTerminal(std::FILE* pStream);
