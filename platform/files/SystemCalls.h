#pragma once

#include <dirent.h>
#include <cstdint>
#include <functional>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/types.h>

// Every call the platform layer makes into the file system goes through
// these few functions, so a test can make any of them fail (or change the
// tree just before one runs) without a special file system.
namespace sys {

// Ring calls stand for io_uring: RingSetUp is asked when a reader sets its
// ring up (an error refuses it, as a sandbox or an old kernel would),
// RingSubmit before each submission, RingWait before each wait for
// completions (an error breaks the ring with requests in flight; another
// in the last try to take what is owed leaves the ring's buffers lost), and
// RingResult with a file's name for each completion that names one (an
// error replaces the result, as ECANCELED does when the ring's workers
// cannot start). MountId is asked before each question for the mount a
// path lies on (an error stands for a system that cannot tell: an old
// kernel, a sandbox that refuses statx). Link, Rename and Unlink come before
// the calls that give a file a new name, move a name, or take one away.
enum class Call {
    Open, Stat, List, Read, ReadIfCached, RingSetUp, RingSubmit, RingWait, RingResult, MountId, Link, Rename, Unlink
};

// Asked before each call with the call and the name or path it is about
// (for a read, the name the file was opened by; empty for listing steps,
// which name nothing); returns 0 to let
// the call go ahead, or the errno it must fail with.
using FaultHook = std::function<int(Call call, const char* pszName)>;

// Installs a hook for the scope of a test; the previous one comes back when
// the object goes away. Not for use while another thread makes calls; the
// hook itself may be asked from several threads, but never from two at once.
class CFaultScope
{
public:
    explicit CFaultScope(FaultHook hook);
    ~CFaultScope();
    CFaultScope(const CFaultScope&) = delete;
    CFaultScope& operator=(const CFaultScope&) = delete;

private:
    FaultHook m_previous;
};

int OpenAt(int nDirFd, const char* pszPath, int nFlags, mode_t nMode = 0);
// openat2; fails with ENOSYS where the system does not have it.
int OpenBeneath(int nDirFd, const char* pszPath, const open_how& how);
int FstatAt(int nDirFd, const char* pszPath, struct stat* pStat, int nFlags);
// The id of the mount that pszPath (flags as for statx) lies on: tells a
// bind mount from the mount it shows, which a device number cannot. -1 with
// errno, ENOSYS where the system does not give mount ids.
int MountIdAt(int nDirFd, const char* pszPath, int nFlags, uint64_t& nMountId);
// linkat with no flags: a new name pszTo for the file pszFrom names.
int LinkAt(int nFromDirFd, const char* pszFrom, int nToDirFd, const char* pszTo);
// renameat2; the hook is asked with the name that moves.
int RenameAt(int nFromDirFd, const char* pszFrom, int nToDirFd, const char* pszTo, unsigned nFlags = 0);
int UnlinkAt(int nDirFd, const char* pszName);
DIR* OpenDirectoryStream(int nDirFd);   // fdopendir; takes the descriptor
dirent* ReadDirectory(DIR* pDir);        // readdir; errno tells an error from the end
ssize_t PRead(int nFd, void* pBuffer, size_t nCount, off_t nOffset, const char* pszName = "");
// For calls made another way (a batch through io_uring): the errno the
// hook wants such a call to fail with, or 0.
int InjectedError(Call call, const char* pszName);
// pread that takes only what is in memory already: fails with EAGAIN (or
// reads less) rather than wait for the disk. Asks the hook as a Read, then
// as a ReadIfCached (a test makes the disk look cold with the latter).
ssize_t PReadIfCached(int nFd, void* pBuffer, size_t nCount, off_t nOffset, const char* pszName = "");

} // namespace sys
