/*
 * Reads a file's identity and modification time relative to its folder's descriptor, filling look
 * only on success.
 */
#include "FileTimes.h"

#include "FolderDescriptor.h"
#include "SystemCalls.h"

#include <fcntl.h>
#include <sys/stat.h>

bool LookAtFile(const CString& strFolder, const char* pszName, FileLook& look)
{
    int nError = 0;
    const int nFolderFd = OpenFolderPath(strFolder, nError);
    if (nFolderFd < 0)
        return false;
    struct stat st;
    const bool bLooked = sys::FstatAt(nFolderFd, pszName, &st, AT_SYMLINK_NOFOLLOW) == 0;
    CloseDescriptor(nFolderFd);
    if (!bLooked)
        return false;
    look.id = {st.st_dev, st.st_ino};
    // Widened before multiplying; 2 s and 5 ns give 2000000005.
    look.nModifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    return true;
}
