#pragma once

#include "CString.h"
#include "FileId.h"

#include <cstdint>

// What a look at a file (not following a link at its end) tells: which file
// it is and when its contents last changed.
struct FileLook
{
    FileId id;
    int64_t nModifiedNs = 0; // since the epoch, in nanoseconds
};

// Looks at the file pszName in the folder strFolder, whatever the length of
// the folder's path. false when it cannot be looked at.
bool LookAtFile(const CString& strFolder, const char* pszName, FileLook& look);
