// pairwick-test-passthrough: shows a folder read-only through a FUSE mount,
// for tests that must see what a run does on such a file system.
//
//   pairwick-test-passthrough [--direct-io [--no-async-dio]] [--most-per-read=N] [--delay-ms=N [--interruptible]]
//                             SOURCE MOUNTPOINT
//
// --direct-io opens every file with direct I/O (no page cache between the
// reader and this process, as sshfs -o direct_io and many network and cloud
// mounts do), so each read the reader makes reaches read() below with the
// reader's own size and offset. --no-async-dio declines the kernel's
// asynchronous direct I/O, as some file systems do: the kernel then takes
// the synchronous path, where a short answer to an io_uring read has been
// seen reissued for the rest at the wrong offset. --most-per-read=N answers each read with at
// most N bytes, before the end of the file too, as network file systems may;
// only with direct I/O, since without it the kernel takes a short answer for
// the end of the file and fills the rest of the page with zeros.
// --delay-ms=N makes every open and read wait N milliseconds before it is
// answered, as a stalled network share does: a reader is then stuck inside
// the request for that long. With --interruptible a request being
// delayed gives up as soon as the kernel says its caller was interrupted
// (a signal, a process being killed), answering EINTR, as a file system
// that honours interrupts does; without it the caller waits the delay out
// whatever happens to it.
//
// Runs in the foreground until it is unmounted or sent SIGTERM or SIGINT;
// the mount goes away with the process, however it ends.

#define FUSE_USE_VERSION 31

#include <fuse.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

int g_nSourceFd = -1;
bool g_bDirectIo = false;
bool g_bAsyncDirectIo = true;
size_t g_nMostPerRead = 0;  // 0: as much as asked
unsigned g_nDelayMs = 0;
bool g_bInterruptible = false;

// 0, or -EINTR when the request was interrupted while it waited. Requests
// are answered on threads of their own (fuse_main's loop is
// multi-threaded), so the interrupt reaches us while this one sleeps.
int Stall()
{
    constexpr unsigned kSliceMs = 5;
    for (unsigned nWaited = 0; nWaited < g_nDelayMs; nWaited += kSliceMs) {
        if (g_bInterruptible && fuse_interrupted())
            return -EINTR;
        usleep(kSliceMs * 1000);
    }
    return 0;
}

// Paths reach us as "/a/b", relative to the mount's root.
const char* Relative(const char* pszPath)
{
    return pszPath[1] == '\0' ? "." : pszPath + 1;
}

void* Init(fuse_conn_info* pConnection, fuse_config* pConfig)
{
    if (!g_bAsyncDirectIo)
        pConnection->want &= ~FUSE_CAP_ASYNC_DIO;
    // The source's own inode numbers, so a reader that tells files apart by
    // device and inode sees stable, distinct numbers.
    pConfig->use_ino = 1;
    return nullptr;
}

int GetAttr(const char* pszPath, struct stat* pStat, fuse_file_info*)
{
    return fstatat(g_nSourceFd, Relative(pszPath), pStat, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : -errno;
}

int ReadDir(const char* pszPath, void* pBuffer, fuse_fill_dir_t fill, off_t, fuse_file_info*, fuse_readdir_flags)
{
    const int nFd = openat(g_nSourceFd, Relative(pszPath), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (nFd < 0)
        return -errno;
    DIR* pDir = fdopendir(nFd);
    if (!pDir) {
        const int nError = errno;
        close(nFd);
        return -nError;
    }
    for (;;) {
        errno = 0;
        const dirent* pEntry = readdir(pDir);
        if (!pEntry)
            break;
        struct stat st{};
        st.st_ino = pEntry->d_ino;
        st.st_mode = static_cast<mode_t>(DTTOIF(pEntry->d_type));
        if (fill(pBuffer, pEntry->d_name, &st, 0, static_cast<fuse_fill_dir_flags>(0)) != 0)
            break;
    }
    const int nError = errno;
    closedir(pDir);
    return -nError;
}

int Open(const char* pszPath, fuse_file_info* pInfo)
{
    if ((pInfo->flags & O_ACCMODE) != O_RDONLY)
        return -EROFS;
    if (const int nInterrupted = Stall())
        return nInterrupted;
    const int nFd = openat(g_nSourceFd, Relative(pszPath), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (nFd < 0)
        return -errno;
    pInfo->fh = static_cast<uint64_t>(nFd);
    pInfo->direct_io = g_bDirectIo ? 1 : 0;
    return 0;
}

int Read(const char*, char* pBuffer, size_t nSize, off_t nOffset, fuse_file_info* pInfo)
{
    if (const int nInterrupted = Stall())
        return nInterrupted;
    if (g_nMostPerRead != 0 && nSize > g_nMostPerRead)
        nSize = g_nMostPerRead;
    const ssize_t nGot = pread(static_cast<int>(pInfo->fh), pBuffer, nSize, nOffset);
    return nGot < 0 ? -errno : static_cast<int>(nGot);
}

int Release(const char*, fuse_file_info* pInfo)
{
    close(static_cast<int>(pInfo->fh));
    return 0;
}

int Usage()
{
    std::fputs("usage: pairwick-test-passthrough [--direct-io [--no-async-dio]] [--most-per-read=N]\n"
               "                                 [--delay-ms=N [--interruptible]] SOURCE MOUNTPOINT\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<const char*> folders;
    for (int i = 1; i < argc; ++i) {
        const std::string strArg = argv[i];
        if (strArg == "--direct-io")
            g_bDirectIo = true;
        else if (strArg == "--no-async-dio")
            g_bAsyncDirectIo = false;
        else if (strArg.starts_with("--most-per-read="))
            g_nMostPerRead = std::strtoull(argv[i] + std::strlen("--most-per-read="), nullptr, 10);
        else if (strArg.starts_with("--delay-ms="))
            g_nDelayMs = static_cast<unsigned>(std::strtoul(argv[i] + std::strlen("--delay-ms="), nullptr, 10));
        else if (strArg == "--interruptible")
            g_bInterruptible = true;
        else if (strArg.starts_with("-"))
            return Usage();
        else
            folders.push_back(argv[i]);
    }
    if (folders.size() != 2 || ((g_nMostPerRead != 0 || !g_bAsyncDirectIo) && !g_bDirectIo) ||
        (g_bInterruptible && g_nDelayMs == 0))
        return Usage();
    g_nSourceFd = open(folders[0], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (g_nSourceFd < 0) {
        std::fprintf(stderr, "pairwick-test-passthrough: %s: %s\n", folders[0], std::strerror(errno));
        return 1;
    }

    fuse_operations operations{};
    operations.init = Init;
    operations.getattr = GetAttr;
    operations.readdir = ReadDir;
    operations.open = Open;
    operations.read = Read;
    operations.release = Release;
    // Foreground, read-only; auto_unmount takes the mount away if this
    // process dies without unmounting.
    std::vector<const char*> fuseArgs = {argv[0], "-f", "-o", "ro,auto_unmount,fsname=pairwick-passthrough,subtype=passthrough",
                                         folders[1]};
    return fuse_main(static_cast<int>(fuseArgs.size()), const_cast<char**>(fuseArgs.data()), &operations, nullptr);
}
