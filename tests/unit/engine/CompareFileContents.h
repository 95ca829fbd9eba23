#pragma once

#include "CString.h"

// True when the two files hold byte for byte the same contents: every read
// gives both the same bytes and the same count, and both end together. False
// when they differ, when either cannot be opened (a link in a file's own name
// is not followed), and when both paths name the same file (a file never
// matches itself). A read that fails part-way throws CPlainReadError.
bool CompareFileContents(const CString& strPathA, const CString& strPathB);
