#pragma once

#include "CFolderTable.h"
#include "CReadOnlyFile.h"
#include "FileEntry.h"

// A member of a group opened where the run saw it and held to the run's
// record, right before something is done to it or because of it.
class CListedMember
{
public:
    CListedMember() = default;
    CListedMember(const CListedMember&) = delete;
    CListedMember& operator=(const CListedMember&) = delete;
    ~CListedMember();

    // True when it is still the file the record describes: the very file
    // the walk listed (device and inode), of the size it had. When not,
    // Error() gives the system's reason where there is one.
    bool Open(const FileEntry& entry, const CFolderTable& folders);

    int FolderFd() const { return m_nFolderFd; }
    CReadOnlyFile& File() { return m_file; }
    const CReadOnlyFile& File() const { return m_file; }
    int Error() const { return m_nError; }

private:
    int m_nFolderFd = -1;
    CReadOnlyFile m_file;
    int m_nError = 0;
};
