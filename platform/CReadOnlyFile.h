#pragma once

#include "CString.h"
#include "FileId.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>

// Raised when a read fails part-way (the file opened, but the system could
// not deliver its bytes). Carries the path and the system's error number.
class CFileException : public std::runtime_error
{
public:
    CFileException(const CString& strPath, int nError);

    const CString& GetPath() const { return m_strPath; }
    int GetError() const { return m_nError; }
    CString GetErrorText() const;

private:
    CString m_strPath;
    int m_nError;
};

// A file opened for reading only. Closed when the object goes away.
class CReadOnlyFile
{
public:
    CReadOnlyFile() = default;
    ~CReadOnlyFile();
    CReadOnlyFile(const CReadOnlyFile&) = delete;
    CReadOnlyFile& operator=(const CReadOnlyFile&) = delete;
    CReadOnlyFile(CReadOnlyFile&& other) noexcept;
    CReadOnlyFile& operator=(CReadOnlyFile&& other) noexcept;

    // Fails when the file is missing or access is refused. Only regular files open.
    bool Open(const CString& strPath);
    // The same for the file pszName in the folder open as nFolderFd, whose
    // full path is strPath (kept for messages);
    // by the full path when nFolderFd is -1.
    bool OpenIn(int nFolderFd, const char* pszName, const CString& strPath);
    bool IsOpen() const { return m_nFd >= 0; }
    // Why the last open failed: the system's error number, or 0 when what
    // the path names is not a regular file.
    int GetOpenError() const { return m_nOpenError; }
    const FileId& GetId() const { return m_id; }
    uint64_t GetSizeAtOpen() const { return m_nSizeAtOpen; }
    const CString& GetPath() const { return m_strPath; }

    // Reads up to nCount bytes from the current position; fewer only at the
    // end of the file. Throws CFileException on a read error.
    size_t Read(void* pBuffer, size_t nCount);
    // The same from a given offset, leaving the current position alone.
    size_t ReadAt(uint64_t nOffset, void* pBuffer, size_t nCount);
    // The same, saying whether the bytes had to come from the disk: true
    // when some were not in memory yet (then read all the same).
    size_t ReadAt(uint64_t nOffset, void* pBuffer, size_t nCount, bool& bWaited);
    // Asks the system to start reading a stretch of the file into memory
    // now, without waiting for it.
    void AdviseReadingSoon(uint64_t nOffset, size_t nCount);
    // Tells the system the file will be read on to its end, so that it reads
    // ahead further than it would for a file read in a few places.
    void AdviseReadingToEnd();

    void Close();

private:
    bool IsAtKnownEnd(uint64_t nOffset) const { return nOffset >= m_nSizeAtOpen; }
    bool OpenAt(int nFolderFd, const char* pszPath, const CString& strPath);

    int m_nFd = -1;
    int m_nOpenError = 0;
    FileId m_id;
    uint64_t m_nSizeAtOpen = 0;
    uint64_t m_nPosition = 0;
    CString m_strPath;
};
