/*
 * Matches the kernel's magic number for the descriptor's file system against a short list, so an
 * unlisted one gives false.
 */
#include "LocalFileSystems.h"

#include <linux/magic.h>
#include <sys/vfs.h>

bool IsTrustedLocalFileSystem(int nFd)
{
    struct statfs system;
    if (fstatfs(nFd, &system) != 0)
        return false;
    // The cast keeps a magic number with its top bit set, such as btrfs's 0x9123683E, matching its
    // label where f_type is a signed 32-bit word.
    switch (static_cast<unsigned long>(system.f_type)) {
    case EXT4_SUPER_MAGIC: // ext2 and ext3 too
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case F2FS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case OVERLAYFS_SUPER_MAGIC:
        return true;
    default:
        return false;
    }
}
