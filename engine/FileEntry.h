#pragma once

#include "CString.h"
#include "PathLimits.h"

#include <cstdint>

// One file or folder the walk met. A plain record, copied byte for byte.
struct FileEntry
{
    enum State : int32_t { File = 0, FolderPending = 1, FolderWalked = 2 };

    char szName[kMaxPath];     // name as the folder lists it, no path
    uint64_t nSize;            // bytes; 0 for folders and sizes not taken
    int32_t nState;            // State
    char szSubPath[kMaxPath];  // folder relative to the root, names joined by '/'
};

// Fills a record; false when the name or folder does not fit its field, so
// nothing is ever stored cut short.
bool MakeFileEntry(FileEntry& entry, std::string_view name, std::string_view subPath, uint64_t nSize, int32_t nState);

// Joins a root folder and a relative path with one '/', whether or not the
// root text already ends with one ("/" itself, say).
CString JoinPath(const CString& strRoot, std::string_view relative);

// Full path of a record under the root folder of its run.
CString GetFullPath(const CString& strRoot, const FileEntry& entry);
