#include "PlainFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
// A FIFO put where a file was must not hang the open; it is refused after.
constexpr int kFileFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

std::vector<std::string> NamesOf(std::string_view path)
{
    std::vector<std::string> names;
    while (!path.empty()) {
        const size_t nSlash = path.find('/');
        const std::string_view name = path.substr(0, nSlash);
        if (!name.empty())
            names.emplace_back(name);
        path = nSlash == std::string_view::npos ? std::string_view() : path.substr(nSlash + 1);
    }
    return names;
}

// Each folder relative to the one before it: the system never sees more
// than one name at a time, whatever the length of the whole path. Folders
// are followed through links, as a path is; the file's own name is not.
int OpenByNames(std::string_view path)
{
    const std::vector<std::string> names = NamesOf(path);
    if (names.empty()) {
        errno = EISDIR;
        return -1;
    }
    int nDirFd = path.front() == '/' ? open("/", kFolderFlags) : AT_FDCWD;
    for (size_t i = 0; i + 1 < names.size() && nDirFd != -1; ++i) {
        const int nNext = openat(nDirFd, names[i].c_str(), kFolderFlags);
        const int nError = errno;
        if (nDirFd != AT_FDCWD)
            close(nDirFd);
        nDirFd = nNext;
        errno = nError;
    }
    if (nDirFd == -1)
        return -1;
    const int nFd = openat(nDirFd, names.back().c_str(), kFileFlags);
    const int nError = errno;
    if (nDirFd != AT_FDCWD)
        close(nDirFd);
    errno = nError;
    return nFd;
}

} // namespace

CPlainReadError::CPlainReadError(const CString& strPath, int nError)
    : std::runtime_error(strPath.str() + ": " + std::strerror(nError)), m_nError(nError)
{
}

CPlainFile::CPlainFile(const CString& strPath) : m_strPath(strPath)
{
    const int nFd = OpenByNames(strPath.view());
    if (nFd < 0)
        return;
    struct stat st;
    if (fstat(nFd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(nFd);
        return;
    }
    m_nFd = nFd;
    m_id = {st.st_dev, st.st_ino};
}

CPlainFile::~CPlainFile()
{
    if (m_nFd >= 0)
        close(m_nFd);
}

// Some file systems give less than asked well before the end: only a read
// of nothing ends the file.
size_t CPlainFile::Read(char* pBuffer, size_t nCount)
{
    size_t nDone = 0;
    while (nDone < nCount) {
        const ssize_t nGot = read(m_nFd, pBuffer + nDone, nCount - nDone);
        if (nGot < 0 && errno == EINTR)
            continue;
        if (nGot < 0)
            throw CPlainReadError(m_strPath, errno);
        if (nGot == 0)
            break;
        nDone += static_cast<size_t>(nGot);
    }
    return nDone;
}
