#pragma once

#include "CString.h"

// Not a system error: the name no longer names the file the walk listed
// (it was replaced, moved, or turned into a link, a FIFO or a device), so
// what it names now was not compared.
constexpr int kErrorChangedSinceListed = -1;

// A host's own words for an error number; an empty text leaves it to the
// system's.
using ErrorTextSource = CString (*)(int nError);

// The window speaks one language whatever the locale: it sets its table
// once, before any run. The console sets none and keeps the system's text.
void SetErrorTextSource(ErrorTextSource source);

// The text for an error number, as the user reads it: the host's own, or
// else the system's.
CString SystemErrorText(int nError);
