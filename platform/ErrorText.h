#pragma once

#include "CString.h"

// Not a system error: the name no longer names the file the walk listed
// (it was replaced, moved, or turned into a link, a FIFO or a device), so
// what it names now was not compared.
constexpr int kErrorChangedSinceListed = -1;

// The system's own text for an error number, as the user reads it.
CString SystemErrorText(int nError);
