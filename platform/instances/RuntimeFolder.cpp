/*
 * Finds a folder that belongs to the effective user and is closed to everyone else, and opens
 * files in it under the same rule. CandidateFolder picks a path from the environment or the user
 * database, and both public folder functions then check that path through OpenIfPrivate. The
 * descriptor from OpenPrivateRuntimeFolder is what OpenPrivateFile works in.
 */
#include "RuntimeFolder.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool IsAbsolute(const char* pszPath)
{
    // A relative path would depend on the working directory, so it is treated as unset.
    return pszPath && pszPath[0] == '/';
}

// Opens the folder itself (never what a link there points to) and keeps it
// only when it is ours and nobody else may enter it.
int OpenIfPrivate(const CString& strFolder)
{
    const int nFd = open(strFolder.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (nFd < 0)
        return -1;
    struct stat st;
    // 077 covers every group and other bit: mode 0700 leaves 0 and passes, 0750 leaves 050 and is
    // refused.
    if (fstat(nFd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0)
        return nFd;
    close(nFd);
    return -1;
}

CString HomeFolder()
{
    if (const char* pszHome = std::getenv("HOME"); IsAbsolute(pszHome))
        return CString(pszHome);
    const passwd* pUser = getpwuid(geteuid());
    return pUser && IsAbsolute(pUser->pw_dir) ? CString(pUser->pw_dir) : CString();
}

CString CacheFolder()
{
    if (const char* pszCache = std::getenv("XDG_CACHE_HOME"); IsAbsolute(pszCache))
        return CString(pszCache);
    const CString strHome = HomeFolder();
    return strHome.IsEmpty() ? CString() : CString::Formatted("%s/.cache", strHome.c_str());
}

bool MakeFolder(const CString& strFolder)
{
    // EEXIST says just that the name is taken, perhaps by a file or a link; OpenIfPrivate later
    // decides whether the final folder will do.
    return mkdir(strFolder.c_str(), 0700) == 0 || errno == EEXIST;
}

CString CandidateFolder()
{
    if (const char* pszRuntime = std::getenv("XDG_RUNTIME_DIR"); IsAbsolute(pszRuntime)) {
        // A runtime folder that fails the check is passed over for the cache folder.
        const int nFd = OpenIfPrivate(pszRuntime);
        if (nFd >= 0) {
            close(nFd);
            return CString(pszRuntime);
        }
    }
    const CString strCache = CacheFolder();
    if (strCache.IsEmpty() || !MakeFolder(strCache))
        return {};
    const CString strFolder = CString::Formatted("%s/pairwick", strCache.c_str());
    return MakeFolder(strFolder) ? strFolder : CString();
}

} // namespace

int OpenPrivateRuntimeFolder()
{
    const CString strFolder = CandidateFolder();
    return strFolder.IsEmpty() ? -1 : OpenIfPrivate(strFolder);
}

CString GetPrivateRuntimeFolder()
{
    const CString strFolder = CandidateFolder();
    const int nFd = strFolder.IsEmpty() ? -1 : OpenIfPrivate(strFolder);
    if (nFd < 0)
        return {};
    close(nFd);
    return strFolder;
}

int OpenPrivateFile(int nFolderFd, const char* pszName)
{
    // The first try may clear away a bad holder of the name and the second makes the fresh file; a
    // name spoiled again by then ends in -1, not an endless loop.
    for (int nTry = 0; nTry < 2; ++nTry) {
        // There is no O_TRUNC, so what a good file already holds is kept.
        const int nFd = openat(nFolderFd, pszName, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
        if (nFd >= 0) {
            struct stat st;
            if (fstat(nFd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0)
                return nFd;
            close(nFd);
        } else if (errno != ELOOP && errno != EACCES && errno != ENXIO) {
            // ELOOP (a link), EACCES (a mode that shuts us out) and ENXIO (a socket, say) can be
            // cured by removing the name. Other errors, such as a full disk or a folder in its
            // place, end the attempt with nothing removed.
            return -1;
        }
        if (unlinkat(nFolderFd, pszName, 0) != 0)
            return -1;
    }
    return -1;
}
