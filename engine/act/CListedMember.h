#pragma once

#include "CFolderTable.h"
#include "CReadOnlyFile.h"
#include "FileEntry.h"

#include <cstdint>
#include <vector>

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

// Whether two open members still hold the same bytes: each read to the
// size the run recorded, and neither grown past it since.
class CMemberBytes
{
public:
    // Throws CFileException on a read error.
    bool Equal(CReadOnlyFile& a, CReadOnlyFile& b, uint64_t nSize);

private:
    // Reused from file to file: thousands of small files would otherwise
    // each cost two fresh buffers.
    std::vector<char> m_bufferA, m_bufferB;
};
