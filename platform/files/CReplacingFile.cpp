/*
 * Writes a file's new contents under a temporary name and renames it over the target. Open creates
 * the temporary file, the caller writes to the stream, and Commit syncs and renames. Without a
 * successful Commit, the destructor removes the temporary file through Discard.
 */
#include "CReplacingFile.h"

#include "SystemCalls.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <unistd.h>

namespace {

// A hidden name beside the target that no one else is likely to use; the
// file is created exclusively, so a name taken already is simply skipped.
CString TempPathBeside(const CString& strPath, unsigned nRandom)
{
    // Example: "/a/b.txt" with 0x1f gives "/a/.b.txt.0000001f.tmp"; without a slash the name is
    // relative, like the target's.
    const std::string_view path = strPath.view();
    const size_t nSlash = path.rfind('/');
    const std::string_view folder = nSlash == std::string_view::npos ? std::string_view() : path.substr(0, nSlash + 1);
    const std::string_view name = nSlash == std::string_view::npos ? path : path.substr(nSlash + 1);
    CString strTemp(folder);
    strTemp += ".";
    strTemp += name;
    strTemp += CString::Formatted(".%08x.tmp", nRandom).view();
    return strTemp;
}

} // namespace

CReplacingFile::CReplacingFile(CString strPath) : m_strPath(std::move(strPath)) {}

CReplacingFile::~CReplacingFile()
{
    Discard();
}

int CReplacingFile::Open()
{
    // Opening again drops an uncommitted earlier attempt.
    Discard();
    std::random_device random;
    constexpr int kAttempts = 100;
    for (int i = 0; i < kAttempts; ++i) {
        CString strTemp = TempPathBeside(m_strPath, random());
        const int nFd = sys::OpenAt(AT_FDCWD, strTemp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (nFd < 0) {
            if (errno == EEXIST)
                continue;
            return errno;
        }
        m_pStream = fdopen(nFd, "w");
        if (!m_pStream) {
            // Saved first, since close and unlink may change errno.
            const int nError = errno;
            close(nFd);
            unlink(strTemp.c_str());
            return nError;
        }
        m_strTempPath = std::move(strTemp);
        return 0;
    }
    return EEXIST;
}

int CReplacingFile::Commit()
{
    if (!m_pStream)
        return EBADF;
    int nError = 0;
    // fflush hands the stream's buffer to the system; only then can fsync put it on disk, before
    // the rename.
    if (std::fflush(m_pStream) != 0 || fsync(fileno(m_pStream)) != 0)
        nError = errno;
    std::FILE* pStream = m_pStream;
    // fclose ends the stream even when it fails, so Discard must not see it again.
    m_pStream = nullptr;
    if (std::fclose(pStream) != 0 && nError == 0)
        nError = errno;
    if (nError == 0 && std::rename(m_strTempPath.c_str(), m_strPath.c_str()) != 0)
        nError = errno;
    if (nError != 0) {
        unlink(m_strTempPath.c_str());
        m_strTempPath.Empty();
        return nError;
    }
    // The temporary name is gone after the rename; clearing it keeps Discard from unlinking it.
    m_strTempPath.Empty();
    return 0;
}

void CReplacingFile::Discard()
{
    if (m_pStream) {
        std::fclose(m_pStream);
        m_pStream = nullptr;
    }
    if (!m_strTempPath.IsEmpty()) {
        unlink(m_strTempPath.c_str());
        m_strTempPath.Empty();
    }
}
