#include "FolderDescriptor.h"

#include "ErrorText.h"
#include "SystemCalls.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

// Opens the longest leading stretch of pszPath that ends at a '/' and fits
// the system's path limit, relative to nDirFd; pszPath is moved past it.
int OpenLeadingStretch(int nDirFd, const char*& pszPath, int& nError)
{
    std::string_view rest(pszPath);
    size_t nCut = rest.rfind('/', PATH_MAX - 1);
    if (nCut == std::string_view::npos || nCut == 0)
        nCut = rest.find('/', 1);
    if (nCut == std::string_view::npos) {
        nError = ENAMETOOLONG;
        return -1;
    }
    const std::string stretch(rest.substr(0, nCut));
    const int nFd = sys::OpenAt(nDirFd, stretch.c_str(), kFolderFlags);
    if (nFd < 0)
        nError = errno;
    pszPath += nCut + 1;
    return nFd;
}

// Inside a tree that was listed, a folder on the way that now is a link
// (ELOOP, links not being followed) or no folder at all (ENOTDIR) is not
// what the walk listed: it was swapped since.
int FolderOpenError(int nError)
{
    return nError == ELOOP || nError == ENOTDIR ? kErrorChangedSinceListed : nError;
}

} // namespace

int OpenFolderPath(const CString& strPath, int& nError)
{
    if (strPath.IsEmpty()) {
        nError = ENOENT;
        return -1;
    }
    // A path the system cannot take in one piece is opened a stretch at a
    // time, each relative to the folder the one before it reached.
    int nDirFd = AT_FDCWD;
    const char* pszRest = strPath.c_str();
    while (std::char_traits<char>::length(pszRest) >= PATH_MAX) {
        const int nFd = OpenLeadingStretch(nDirFd, pszRest, nError);
        if (nDirFd != AT_FDCWD)
            close(nDirFd);
        if (nFd < 0)
            return -1;
        nDirFd = nFd;
    }
    const int nFd = sys::OpenAt(nDirFd, pszRest[0] ? pszRest : ".", kFolderFlags);
    if (nFd < 0)
        nError = errno;
    if (nDirFd != AT_FDCWD)
        close(nDirFd);
    return nFd;
}

int OpenChildFolder(int nParentFd, const char* pszName, int& nError)
{
    const int nFd = sys::OpenAt(nParentFd, pszName, kFolderFlags | O_NOFOLLOW);
    if (nFd < 0)
        nError = FolderOpenError(errno);
    return nFd;
}

int OpenFolderBelow(int nDirFd, const char* pszRelativePath, int& nError)
{
    open_how how{};
    how.flags = kFolderFlags;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
    const int nFd = sys::OpenBeneath(nDirFd, pszRelativePath, how);
    if (nFd < 0)
        nError = errno == E2BIG || errno == EPERM ? ENOSYS : FolderOpenError(errno);
    return nFd;
}

void CloseDescriptor(int nFd)
{
    if (nFd >= 0)
        close(nFd);
}

bool GetDescriptorId(int nFd, FileId& id)
{
    struct stat st;
    if (fstat(nFd, &st) != 0)
        return false;
    id = {st.st_dev, st.st_ino};
    return true;
}
