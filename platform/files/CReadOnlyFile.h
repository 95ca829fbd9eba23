#pragma once

#include "CString.h"
#include "FileId.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <sys/types.h>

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

// What opening a file the walk listed came to.
enum class OpenVerdict
{
    Opened,     // a regular file, and the one listed
    Failed,     // the system refused: its error number says why
    NotListed,  // not the file listed, or no longer a regular file: changed
};

// Opening a listed file: read only, never through a link, and a FIFO put
// in its place must not block the open (it is never read).
int ListedFileOpenFlags();

// The one rule every opened file is held to, whoever examined it: a
// regular file, and the one listed when pListed is given.
OpenVerdict VerdictOf(bool bRegular, const FileId& id, const FileId* pListed);

// The one check every open of a listed file passes, whoever opened it:
// what nFd names must be a regular file and, when pListed is given, that
// very file (device and inode). Fills id and nSize from the descriptor.
OpenVerdict ExamineOpened(int nFd, const FileId* pListed, FileId& id, uint64_t& nSize, int& nError);

// Reads up to nCount bytes at nOffset, continuing after short reads (some
// file systems give less than asked well before the end); fewer only at
// the end of the file, or at nKnownEnd when a read stops there. -1, with
// errno set, on a read error.
// pszName names the file to the sys:: fault hook.
ssize_t ReadUpTo(int nFd, uint64_t nOffset, void* pBuffer, size_t nCount, uint64_t nKnownEnd,
                 const char* pszName = "");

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
    // Opens pszName in the folder open as nFolderFd, never following a
    // link, only if it is a regular file and, when pListed is given, still
    // the file listed; GetVerdict says what came of it.
    bool OpenListed(int nFolderFd, const char* pszName, const FileId* pListed);
    // Takes over a descriptor another way of opening opened and examined
    // (ExamineOpened said Opened, with id and nSize), as if OpenListed had
    // opened it.
    void Adopt(int nFd, const char* pszName, const FileId& id, uint64_t nSize);
    OpenVerdict GetVerdict() const { return m_verdict; }
    bool IsOpen() const { return m_nFd >= 0; }
    // Why the last open failed: the system's error number, or 0 when what
    // the path names is not a regular file.
    int GetOpenError() const { return m_nOpenError; }
    const FileId& GetId() const { return m_id; }
    uint64_t GetSizeAtOpen() const { return m_nSizeAtOpen; }
    const CString& GetPath() const { return m_strPath; }
    // For questions about the open file and the file system it lies on
    // (it stays this object's to read and close); -1 when closed.
    int GetDescriptor() const { return m_nFd; }

    // Reads up to nCount bytes from the current position; fewer only at the
    // end of the file. Throws CFileException on a read error.
    size_t Read(void* pBuffer, size_t nCount);
    // The same from a given offset, leaving the current position alone.
    // Safe from several threads at once, while the file stays open.
    size_t ReadAt(uint64_t nOffset, void* pBuffer, size_t nCount) const;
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
    bool OpenAt(int nFolderFd, const char* pszPath, const CString& strPath, int nFlags, const FileId* pListed);

    int m_nFd = -1;
    int m_nOpenError = 0;
    OpenVerdict m_verdict = OpenVerdict::Failed;
    FileId m_id;
    uint64_t m_nSizeAtOpen = 0;
    uint64_t m_nPosition = 0;
    CString m_strPath;
    const char* m_pszName = ""; // as opened, for the sys:: fault hook
};
