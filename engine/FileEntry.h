#pragma once

#include <cstdint>
#include <string_view>

// One file or folder the walk met. A plain record, copied byte for byte:
// its name lives in the run's folder table (CFolderTable), and so does the
// folder that holds it, so a record is a few words whatever the length of
// its name or path.
struct FileEntry
{
    enum State : int32_t { File = 0, FolderPending = 1, FolderWalked = 2 };

    const char* pszName;  // name as the folder lists it, no path; NUL-terminated
    uint64_t nSize;       // bytes; 0 for folders and sizes not taken
    uint32_t nFolder;     // the folder that holds it, in the folder table (0: the root)
    int32_t nState;       // State

    std::string_view Name() const { return pszName; }
};
