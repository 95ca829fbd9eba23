#pragma once

#include "CString.h"

// The system's own text for an error number, as the user reads it.
CString SystemErrorText(int nError);
