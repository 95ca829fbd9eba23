#pragma once

#include "CString.h"

#include <cstdint>
#include <sys/types.h>

// Which mount a folder of the trash lies on, as seen from the file to be
// moved. A file can only be renamed within its own mount, and a bind mount
// is a mount of its own even where it shows the same file system: only its
// mount id tells it apart, so it gets a trash at its own top. Where the
// system gives no mount ids (an old kernel, a sandbox that refuses statx)
// the device is the next best thing: a bind mount then shares the trash of
// its file system, and the rename into it is refused, never made a copy.
class CTrashMounts
{
public:
    // The mount of the folder open as nFolderFd, which holds the file of
    // device fileDevice.
    CTrashMounts(int nFolderFd, dev_t fileDevice);

    // Whether pszPath (relative to nDirFd, flags as for fstatat) lies on the
    // file's mount. False, with errno, when that cannot be told.
    bool IsOnFileMount(int nDirFd, const char* pszPath, int nFlags) const;

    // The top of the file's mount above strFolder (a folder on it): the
    // highest folder that still lies on it.
    CString TopOf(const CString& strFolder) const;

    bool ByMountId() const { return m_bByMountId; }

private:
    bool m_bByMountId = false;
    uint64_t m_nFileMount = 0; // mount id, or the device without mount ids
};
