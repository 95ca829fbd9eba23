#include "RuntimeFolder.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool IsPrivateFolderOfOurs(const char* pszPath)
{
    struct stat st;
    return lstat(pszPath, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid()
        && (st.st_mode & 077) == 0;
}

CString TempFolderOfOurs()
{
    const char* pszTmp = std::getenv("TMPDIR");
    if (!pszTmp || pszTmp[0] != '/')
        pszTmp = "/tmp";
    const CString strFolder = CString::Formatted("%s/pairwick-%u", pszTmp, static_cast<unsigned>(geteuid()));
    if (mkdir(strFolder.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    // An existing folder must be ours and closed to others: another user
    // could otherwise plant or read our event.
    return IsPrivateFolderOfOurs(strFolder.c_str()) ? strFolder : CString();
}

} // namespace

CString GetPrivateRuntimeFolder()
{
    const char* pszRuntime = std::getenv("XDG_RUNTIME_DIR");
    if (pszRuntime && pszRuntime[0] == '/' && IsPrivateFolderOfOurs(pszRuntime))
        return CString(pszRuntime);
    return TempFolderOfOurs();
}
