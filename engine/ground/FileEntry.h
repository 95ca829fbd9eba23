#pragma once

#include <cstdint>

// One file or folder the walk met. A plain record, copied byte for byte:
// its name lives in the run's folder table (CFolderTable), and so does the
// folder that holds it, so a record is a few words whatever the length of
// its name or path.
struct FileEntry
{
    enum State : int16_t { File = 0, FolderPending = 1, FolderWalked = 2 };
    static constexpr uint16_t kNoDevice = 0xFFFF;

    const char* pszName;  // name as the folder lists it, no path; NUL-terminated
    uint64_t nSize;       // bytes; 0 for folders and sizes not taken
    uint32_t nFolder;     // the folder that holds it, in the folder table (0: the root)
    int16_t nState;       // State
    // Which file the walk examined under this name: its device (numbered
    // in the folder table) and inode. Only that file is ever compared: a
    // name that names another one by the time it is read has changed.
    uint16_t nDevice = kNoDevice;
    uint64_t nIno = 0;
};
