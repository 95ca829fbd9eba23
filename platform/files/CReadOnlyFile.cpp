/*
 * Opens regular files for reading and reads them by offset, each descriptor held by an object that
 * closes it. Open and OpenListed both end in the private OpenAt, which drops what was held, opens,
 * and has ExamineOpened judge the descriptor before the object takes it; Adopt relies on its
 * caller having done that. Plain reads go through ReadUpTo with the size at open as the known end,
 * and failures become CFileException. Read alone moves the shared position.
 */
#include "CReadOnlyFile.h"

#include "ErrorText.h"
#include "FolderDescriptor.h"
#include "SystemCalls.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

CFileException::CFileException(const CString& strPath, int nError)
    : std::runtime_error(strPath.str() + ": " + std::strerror(nError)), m_strPath(strPath), m_nError(nError)
{
}

CString CFileException::GetErrorText() const
{
    return SystemErrorText(m_nError);
}

namespace {

// A path the user named: a link in it is followed, as asked.
constexpr int kPathOpenFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

} // namespace

int ListedFileOpenFlags()
{
    // With O_NOFOLLOW, a link as the last part of the path fails with ELOOP, which OpenAt reports
    // as NotListed.
    return kPathOpenFlags | O_NOFOLLOW;
}

OpenVerdict ExamineOpened(int nFd, const FileId* pListed, FileId& id, uint64_t& nSize, int& nError)
{
    // Asks the descriptor, not the path, so the answer holds for the file actually opened even if
    // its name is swapped meanwhile.
    struct stat st;
    if (fstat(nFd, &st) != 0) {
        nError = errno;
        return OpenVerdict::Failed;
    }
    // Zero next to NotListed tells a wrong kind of file from a system refusal.
    nError = 0;
    id = {st.st_dev, st.st_ino};
    nSize = static_cast<uint64_t>(st.st_size);
    return VerdictOf(S_ISREG(st.st_mode), id, pListed);
}

OpenVerdict VerdictOf(bool bRegular, const FileId& id, const FileId* pListed)
{
    // A folder can be opened read-only too, so it gets this far and is turned down here. A null
    // pListed skips the identity comparison.
    if (!bRegular || (pListed && !(*pListed == id)))
        return OpenVerdict::NotListed;
    return OpenVerdict::Opened;
}

// Example: 65536 bytes asked at offset 0 of a 10000-byte file. The first read gives 10000, which
// equals nKnownEnd, so no second call is made. If the file has grown and a read passes nKnownEnd,
// the loop goes on until the count is met or a read gives 0.
ssize_t ReadUpTo(int nFd, uint64_t nOffset, void* pBuffer, size_t nCount, uint64_t nKnownEnd, const char* pszName)
{
    auto* pBytes = static_cast<char*>(pBuffer);
    size_t nDone = 0;
    while (nDone < nCount) {
        const ssize_t nGot = sys::PRead(nFd, pBytes + nDone, nCount - nDone, static_cast<off_t>(nOffset + nDone), pszName);
        if (nGot < 0 && errno == EINTR)
            continue;
        // An error after some bytes were read still gives -1; the partial count is lost.
        if (nGot < 0)
            return -1;
        if (nGot == 0)
            break;
        nDone += static_cast<size_t>(nGot);
        // A short read that stops at the size the file had when opened is
        // its end, and saves the call that would only confirm it.
        if (nOffset + nDone == nKnownEnd)
            break;
    }
    return static_cast<ssize_t>(nDone);
}

CReadOnlyFile::~CReadOnlyFile()
{
    Close();
}

CReadOnlyFile::CReadOnlyFile(CReadOnlyFile&& other) noexcept
    : m_nFd(other.m_nFd),
      m_id(other.m_id),
      m_nSizeAtOpen(other.m_nSizeAtOpen),
      m_nPosition(other.m_nPosition),
      m_strPath(std::move(other.m_strPath)),
      m_pszName(other.m_pszName)
{
    // The source must give up the descriptor, or its destructor would close the one now held here.
    other.m_nFd = -1;
}

CReadOnlyFile& CReadOnlyFile::operator=(CReadOnlyFile&& other) noexcept
{
    if (this != &other) {
        // The descriptor held so far would leak if overwritten. On self-assignment this would
        // close the very file being kept, hence the test above.
        Close();
        m_nFd = other.m_nFd;
        m_id = other.m_id;
        m_nSizeAtOpen = other.m_nSizeAtOpen;
        m_nPosition = other.m_nPosition;
        m_strPath = std::move(other.m_strPath);
        m_pszName = other.m_pszName;
        other.m_nFd = -1;
    }
    return *this;
}

bool CReadOnlyFile::Open(const CString& strPath)
{
    // PATH_MAX counts the terminating null, so a path of exactly that length is already too long.
    if (strPath.GetLength() < PATH_MAX)
        return OpenAt(AT_FDCWD, strPath.c_str(), strPath, kPathOpenFlags, nullptr);
    // A path the system cannot take whole: open the file in its folder.
    const size_t nSlash = strPath.view().rfind('/');
    int nError = 0;
    // The slash stays in the folder part: for "/name" that gives "/", where an empty path would be
    // refused with ENOENT.
    const int nFolderFd = nSlash == std::string_view::npos
        ? -1
        : OpenFolderPath(CString(strPath.view().substr(0, nSlash + 1)), nError);
    if (nFolderFd < 0) {
        Close();
        m_nOpenError = nSlash == std::string_view::npos ? ENAMETOOLONG : nError;
        return false;
    }
    const bool bOpened = OpenAt(nFolderFd, strPath.c_str() + nSlash + 1, strPath,
                                kPathOpenFlags, nullptr);
    // The opened file does not depend on the folder's descriptor, so this goes whether or not the
    // open succeeded.
    CloseDescriptor(nFolderFd);
    return bOpened;
}

bool CReadOnlyFile::OpenListed(int nFolderFd, const char* pszName, const FileId* pListed)
{
    return OpenAt(nFolderFd, pszName, CString(), ListedFileOpenFlags(), pListed);
}

// O_NONBLOCK keeps a path swapped for a FIFO from hanging the run.
bool CReadOnlyFile::OpenAt(int nFolderFd, const char* pszPath, const CString& strPath, int nFlags,
                           const FileId* pListed)
{
    Close();
    m_nOpenError = 0;
    m_verdict = OpenVerdict::Failed;
    const int nFd = sys::OpenAt(nFolderFd, pszPath, nFlags);
    if (nFd < 0) {
        // A link where the listed file was: not the file listed.
        m_nOpenError = errno;
        if ((nFlags & O_NOFOLLOW) != 0 && m_nOpenError == ELOOP)
            m_verdict = OpenVerdict::NotListed;
        return false;
    }
    FileId id;
    uint64_t nSize = 0;
    m_verdict = ExamineOpened(nFd, pListed, id, nSize, m_nOpenError);
    if (m_verdict != OpenVerdict::Opened) {
        // Not yet in m_nFd, so Close would not reach it.
        close(nFd);
        return false;
    }
    m_nFd = nFd;
    m_id = id;
    m_nSizeAtOpen = nSize;
    m_nPosition = 0;
    m_strPath = strPath;
    // Only a listed file's name is kept (it lives in the run's tables).
    m_pszName = pListed || (nFlags & O_NOFOLLOW) != 0 ? pszPath : "";
    return true;
}

// Checks nothing itself, and from here on the descriptor is this object's to close. pszName is
// kept as a pointer, so it must outlive the reads.
void CReadOnlyFile::Adopt(int nFd, const char* pszName, const FileId& id, uint64_t nSize)
{
    Close();
    m_nOpenError = 0;
    m_verdict = OpenVerdict::Opened;
    m_nFd = nFd;
    m_id = id;
    m_nSizeAtOpen = nSize;
    m_nPosition = 0;
    m_strPath = CString();
    m_pszName = pszName;
}

size_t CReadOnlyFile::Read(void* pBuffer, size_t nCount)
{
    const size_t nDone = ReadAt(m_nPosition, pBuffer, nCount);
    // Not reached when ReadAt throws, so the position then stays where it was.
    m_nPosition += nDone;
    return nDone;
}

size_t CReadOnlyFile::ReadAt(uint64_t nOffset, void* pBuffer, size_t nCount) const
{
    const ssize_t nDone = ReadUpTo(m_nFd, nOffset, pBuffer, nCount, m_nSizeAtOpen, m_pszName);
    if (nDone < 0)
        throw CFileException(m_strPath, errno);
    return static_cast<size_t>(nDone);
}

// A first try that takes only bytes in memory costs nothing more when they
// are all there, and tells when they were not.
size_t CReadOnlyFile::ReadAt(uint64_t nOffset, void* pBuffer, size_t nCount, bool& bWaited)
{
    bWaited = false;
    const ssize_t nGot = sys::PReadIfCached(m_nFd, pBuffer, nCount, static_cast<off_t>(nOffset), m_pszName);
    size_t nDone = nGot > 0 ? static_cast<size_t>(nGot) : 0;
    // A short answer is final only at the known end. Zero bytes before it fall through to the
    // plain read.
    if (nDone == nCount || (nGot >= 0 && IsAtKnownEnd(nOffset + nDone)))
        return nDone;
    // These errors mean only that the cached try gave no answer; the plain read below decides. Any
    // other is a real read error.
    if (nGot < 0 && errno != EAGAIN && errno != EOPNOTSUPP && errno != EINVAL && errno != EINTR)
        throw CFileException(m_strPath, errno);
    // Example: 1000 of 4096 bytes were in memory, so bWaited is true and the other 3096 are read
    // from nOffset + 1000. Of the errors, only EAGAIN counts as waiting.
    bWaited = nGot < 0 ? errno == EAGAIN : true;
    return nDone + ReadAt(nOffset + nDone, static_cast<char*>(pBuffer) + nDone, nCount - nDone);
}

void CReadOnlyFile::AdviseReadingSoon(uint64_t nOffset, size_t nCount)
{
    if (m_nFd >= 0)
        posix_fadvise(m_nFd, static_cast<off_t>(nOffset), static_cast<off_t>(nCount), POSIX_FADV_WILLNEED);
}

void CReadOnlyFile::AdviseReadingToEnd()
{
    // A length of 0 means up to the end of the file.
    if (m_nFd >= 0)
        posix_fadvise(m_nFd, 0, 0, POSIX_FADV_SEQUENTIAL);
}

void CReadOnlyFile::Close()
{
    if (m_nFd >= 0)
        close(m_nFd);
    // Makes a second Close harmless. Size, position and path keep their old values until the next
    // open.
    m_nFd = -1;
    m_id = {};
}
