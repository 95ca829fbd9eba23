#include "HardLinks.h"

#include "CReadOnlyFile.h"
#include "SystemCalls.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <linux/magic.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <sys/vfs.h>

namespace {

// Which mount a folder is on; the device where the system gives no mount
// ids (a bind mount then looks like the mount it shows, and the link
// itself is refused with EXDEV).
bool MountOf(int nFolderFd, uint64_t& nMount, int& nError)
{
    if (sys::MountIdAt(nFolderFd, "", AT_EMPTY_PATH, nMount) == 0)
        return true;
    struct stat st;
    if (errno != ENOSYS || sys::FstatAt(nFolderFd, "", &st, AT_EMPTY_PATH) != 0) {
        nError = errno;
        return false;
    }
    nMount = st.st_dev;
    return true;
}

bool StatOpen(const CReadOnlyFile& file, struct stat& st, int& nError)
{
    if (sys::FstatAt(file.GetDescriptor(), "", &st, AT_EMPTY_PATH) == 0)
        return true;
    nError = errno;
    return false;
}

// Whether pszName in the folder names the file id names, not following a link.
bool Names(int nFolderFd, const char* pszName, const FileId& id)
{
    struct stat st;
    return sys::FstatAt(nFolderFd, pszName, &st, AT_SYMLINK_NOFOLLOW) == 0 && FileId{st.st_dev, st.st_ino} == id;
}

// vfat and exFAT refuse links with EPERM, as protected_hardlinks does; the
// file system tells them apart.
bool HasNoHardLinks(int nFolderFd, int nError)
{
    constexpr long kExfatMagic = 0x2011BAB0;
    struct statfs fs;
    if (nError != EPERM && nError != EOPNOTSUPP)
        return false;
    if (fstatfs(nFolderFd, &fs) != 0)
        return nError == EOPNOTSUPP;
    return fs.f_type == MSDOS_SUPER_MAGIC || fs.f_type == kExfatMagic || nError == EOPNOTSUPP;
}

LinkReplacement Failure(int nError)
{
    return {LinkStatus::Failed, nError};
}

// Gives the kept file a hidden name in the copy's folder, short enough for
// any copy's folder; a name taken already is skipped.
int LinkUnderTemporaryName(int nKeptFolderFd, const char* pszKeptName, int nCopyFolderFd, std::string& tempName)
{
    std::random_device random;
    for (int nAttempt = 0; nAttempt < 100; ++nAttempt) {
        char szName[32];
        std::snprintf(szName, sizeof szName, ".pairwick-%08x.link", static_cast<unsigned>(random()));
        if (sys::LinkAt(nKeptFolderFd, pszKeptName, nCopyFolderFd, szName) == 0) {
            tempName = szName;
            return 0;
        }
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}

// Where the file system cannot swap two names (some network file systems),
// the temporary name is renamed over the copy's right after the copy's
// name was checked once more.
LinkReplacement RenameOver(int nFolderFd, const char* pszTemp, const char* pszCopyName, const FileId& copyId)
{
    LinkReplacement replacement{LinkStatus::Replaced, 0};
    if (!Names(nFolderFd, pszCopyName, copyId))
        replacement = {LinkStatus::CopyNotTheFile, 0};
    else if (sys::RenameAt(nFolderFd, pszTemp, nFolderFd, pszCopyName) != 0)
        replacement = Failure(errno);
    if (replacement.status != LinkStatus::Replaced)
        sys::UnlinkAt(nFolderFd, pszTemp);
    return replacement;
}

} // namespace

LinkBar WhatBarsLinking(int nKeptFolderFd, const CReadOnlyFile& kept, int nCopyFolderFd, const CReadOnlyFile& copy,
                        int& nError)
{
    uint64_t nKeptMount = 0, nCopyMount = 0;
    if (!MountOf(nKeptFolderFd, nKeptMount, nError) || !MountOf(nCopyFolderFd, nCopyMount, nError))
        return LinkBar::Unknown;
    if (nKeptMount != nCopyMount || kept.GetId().dev != copy.GetId().dev)
        return LinkBar::OtherMount;
    struct stat keptStat, copyStat;
    if (!StatOpen(kept, keptStat, nError) || !StatOpen(copy, copyStat, nError))
        return LinkBar::Unknown;
    if (keptStat.st_uid != copyStat.st_uid || keptStat.st_gid != copyStat.st_gid)
        return LinkBar::OtherOwner;
    if ((keptStat.st_mode & 07777) != (copyStat.st_mode & 07777))
        return LinkBar::OtherMode;
    return LinkBar::None;
}

LinkReplacement ReplaceByLink(int nKeptFolderFd, const char* pszKeptName, const FileId& keptId, int nCopyFolderFd,
                              const char* pszCopyName, const FileId& copyId)
{
    std::string tempName;
    if (const int nError = LinkUnderTemporaryName(nKeptFolderFd, pszKeptName, nCopyFolderFd, tempName)) {
        if (HasNoHardLinks(nCopyFolderFd, nError))
            return {LinkStatus::NoHardLinks, nError};
        return Failure(nError);
    }
    const char* pszTemp = tempName.c_str();
    const auto discardTemp = [&] { sys::UnlinkAt(nCopyFolderFd, pszTemp); };
    // The kept name may have been swapped for another file just before.
    if (!Names(nCopyFolderFd, pszTemp, keptId)) {
        discardTemp();
        return {LinkStatus::KeptNotTheFile, 0};
    }
    // One step swaps the two names: the copy's name never goes missing, and
    // whatever it named is still there, under the temporary name, to check.
    if (sys::RenameAt(nCopyFolderFd, pszTemp, nCopyFolderFd, pszCopyName, RENAME_EXCHANGE) != 0) {
        const int nError = errno;
        if (nError == EINVAL)
            return RenameOver(nCopyFolderFd, pszTemp, pszCopyName, copyId);
        discardTemp();
        return Failure(nError);
    }
    if (!Names(nCopyFolderFd, pszTemp, copyId)) {
        // Someone else's file took the copy's name: it gets it back.
        const bool bPutBack = sys::RenameAt(nCopyFolderFd, pszTemp, nCopyFolderFd, pszCopyName, RENAME_EXCHANGE) == 0;
        if (bPutBack)
            discardTemp();
        return bPutBack ? LinkReplacement{LinkStatus::CopyNotTheFile, 0} : Failure(errno);
    }
    if (sys::UnlinkAt(nCopyFolderFd, pszTemp) != 0) {
        const int nError = errno;
        if (sys::RenameAt(nCopyFolderFd, pszTemp, nCopyFolderFd, pszCopyName, RENAME_EXCHANGE) == 0)
            discardTemp();
        return Failure(nError);
    }
    return {LinkStatus::Replaced, 0};
}
