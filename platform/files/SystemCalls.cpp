/*
 * Wraps the system's file calls so that each first asks an optional hook whether to fail. Refused
 * is the shared gate: a nonzero answer becomes errno, and the wrapper returns its failure value
 * without making the real call. The hook sits in one process-wide slot, which CFaultScope fills
 * and later restores.
 */
#include "SystemCalls.h"

#include <sys/uio.h>

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <mutex>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>

namespace sys {
namespace {

FaultHook& Hook()
{
    static FaultHook hook;
    return hook;
}

// A walk may list folders on two threads at once: a hook sees their calls
// one at a time, so one that counts calls needs no lock of its own.
std::recursive_mutex& HookMutex()
{
    // Recursive, so a hook that itself calls these wrappers on the same thread does not deadlock.
    static std::recursive_mutex mutex;
    return mutex;
}

// True when the hook wants this call to fail; errno is then set.
bool Refused(Call call, const char* pszName)
{
    const FaultHook& hook = Hook();
    // With no hook installed, a call costs this one test and takes no lock.
    if (!hook)
        return false;
    int nError = 0;
    {
        std::lock_guard lock(HookMutex());
        nError = hook(call, pszName ? pszName : "");
    }
    if (nError == 0)
        return false;
    // Set last, after the hook has run and the lock is gone, so nothing they do can overwrite it.
    errno = nError;
    return true;
}

} // namespace

// Each scope keeps the hook it displaced, so nested scopes must end in reverse order for the right
// one to come back.
CFaultScope::CFaultScope(FaultHook hook) : m_previous(std::exchange(Hook(), std::move(hook))) {}

CFaultScope::~CFaultScope()
{
    Hook() = std::move(m_previous);
}

int OpenAt(int nDirFd, const char* pszPath, int nFlags, mode_t nMode)
{
    if (Refused(Call::Open, pszPath))
        return -1;
    return openat(nDirFd, pszPath, nFlags, nMode);
}

int OpenBeneath(int nDirFd, const char* pszPath, const open_how& how)
{
    if (Refused(Call::Open, pszPath))
        return -1;
    // Called by number; the size tells the kernel which layout of open_how the caller was built
    // with.
    return static_cast<int>(syscall(SYS_openat2, nDirFd, pszPath, &how, sizeof how));
}

int FstatAt(int nDirFd, const char* pszPath, struct stat* pStat, int nFlags)
{
    if (Refused(Call::Stat, pszPath))
        return -1;
    return fstatat(nDirFd, pszPath, pStat, nFlags);
}

int MountIdAt(int nDirFd, const char* pszPath, int nFlags, uint64_t& nMountId)
{
    if (Refused(Call::MountId, pszPath))
        return -1;
    struct statx stx{};
    if (statx(nDirFd, pszPath, nFlags, STATX_MNT_ID, &stx) != 0)
        return -1;
    // Kernels before 5.8 answer without it.
    if ((stx.stx_mask & STATX_MNT_ID) == 0) {
        // statx can succeed yet leave the field unfilled, which just the mask shows. nMountId is
        // written on success alone.
        errno = ENOSYS;
        return -1;
    }
    nMountId = stx.stx_mnt_id;
    return 0;
}

int LinkAt(int nFromDirFd, const char* pszFrom, int nToDirFd, const char* pszTo)
{
    if (Refused(Call::Link, pszFrom))
        return -1;
    return linkat(nFromDirFd, pszFrom, nToDirFd, pszTo, 0);
}

int RenameAt(int nFromDirFd, const char* pszFrom, int nToDirFd, const char* pszTo, unsigned nFlags)
{
    if (Refused(Call::Rename, pszFrom))
        return -1;
    return renameat2(nFromDirFd, pszFrom, nToDirFd, pszTo, nFlags);
}

int UnlinkAt(int nDirFd, const char* pszName)
{
    if (Refused(Call::Unlink, pszName))
        return -1;
    return unlinkat(nDirFd, pszName, 0);
}

DIR* OpenDirectoryStream(int nDirFd)
{
    if (Refused(Call::List, "")) {
        // The stream would have taken the descriptor, so a refusal closes it here; close may
        // change errno, so the hook's error is kept across it.
        const int nError = errno;
        close(nDirFd);
        errno = nError;
        return nullptr;
    }
    return fdopendir(nDirFd);
}

dirent* ReadDirectory(DIR* pDir)
{
    if (Refused(Call::List, ""))
        return nullptr;
    // readdir returns null both at the end and on an error, and leaves errno alone at the end, so
    // it must be zero beforehand.
    errno = 0;
    return readdir(pDir);
}

int InjectedError(Call call, const char* pszName)
{
    return Refused(call, pszName) ? errno : 0;
}

ssize_t PRead(int nFd, void* pBuffer, size_t nCount, off_t nOffset, const char* pszName)
{
    if (Refused(Call::Read, pszName))
        return -1;
    return pread(nFd, pBuffer, nCount, nOffset);
}

ssize_t PReadIfCached(int nFd, void* pBuffer, size_t nCount, off_t nOffset, const char* pszName)
{
    // A refusal as Read ends the matter, and the hook is then not asked about ReadIfCached.
    if (Refused(Call::Read, pszName) || Refused(Call::ReadIfCached, pszName))
        return -1;
    iovec vector{pBuffer, nCount};
    return preadv2(nFd, &vector, 1, nOffset, RWF_NOWAIT);
}

} // namespace sys
