/*
 * Reduces the file's mount to one number in the constructor, a mount id or else a device, and
 * tests later paths against the same kind of number. The climb to the mount's top rests on that
 * test.
 */
#include "FreedesktopTrashMounts.h"

#include "SystemCalls.h"

#include <fcntl.h>
#include <string>
#include <sys/stat.h>

namespace {

std::string_view ParentOf(std::string_view path)
{
    const size_t nSlash = path.rfind('/');
    return nSlash == 0 || nSlash == std::string_view::npos ? std::string_view("/") : path.substr(0, nSlash);
}

} // namespace

CTrashMounts::CTrashMounts(int nFolderFd, dev_t fileDevice)
{
    uint64_t nMountId = 0;
    // The empty path with AT_EMPTY_PATH asks about the open descriptor itself.
    m_bByMountId = sys::MountIdAt(nFolderFd, "", AT_EMPTY_PATH, nMountId) == 0;
    m_nFileMount = m_bByMountId ? nMountId : static_cast<uint64_t>(fileDevice);
}

bool CTrashMounts::IsOnFileMount(int nDirFd, const char* pszPath, int nFlags) const
{
    if (m_bByMountId) {
        uint64_t nMountId = 0;
        return sys::MountIdAt(nDirFd, pszPath, nFlags, nMountId) == 0 && nMountId == m_nFileMount;
    }
    struct stat st;
    return sys::FstatAt(nDirFd, pszPath, &st, nFlags) == 0 && static_cast<uint64_t>(st.st_dev) == m_nFileMount;
}

// Walking up from the folder, the mount changes where its top was mounted.
CString CTrashMounts::TopOf(const CString& strFolder) const
{
    std::string_view top = strFolder.view();
    while (top != "/") {
        const std::string_view parent = ParentOf(top);
        // A parent that cannot be examined also ends the climb. With a mount at /media/usb,
        // /media/usb/a/b stops at /media/usb.
        if (!IsOnFileMount(AT_FDCWD, std::string(parent).c_str(), 0))
            break;
        top = parent;
    }
    return CString(top);
}
