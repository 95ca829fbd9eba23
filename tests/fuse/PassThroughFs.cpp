// pairwick-test-passthrough: shows a folder read-only through a FUSE mount,
// for tests that must see what a run does on such a file system, and for
// benchmarks that must see what it does where every request costs a round
// trip.
//
//   pairwick-test-passthrough [--direct-io [--no-async-dio]] [--most-per-read=N] [--delay-ms=N [--interruptible]]
//                             [--latency-us=N] [--stats=FILE] [--threads=N] SOURCE MOUNTPOINT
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
// --latency-us=N is a file system a round trip away: every answer, whatever
// the request (lookup, getattr, opendir, readdir, open, read, release,
// statfs...), is written back N microseconds after it is ready, and the
// kernel keeps no names or attributes (their timeouts are 0), so each one
// the reader needs is a request. Without --direct-io the kernel still reads
// a file through its page cache while it is open (readahead, in reads of its
// own size), but drops what it read at the next open: nothing is kept from
// one open to the next. --stats=FILE counts what the kernel asked: requests
// by kind, and the mean number in flight over the time at least one was;
// written to FILE ("-": standard output) when the mount ends.
//
// Requests are answered on up to --threads=N threads (default 256), and the
// kernel is allowed as many reads in the background (readahead,
// asynchronous direct I/O) before it holds more back, so neither caps how
// many requests a reader keeps in flight.
//
// Runs in the foreground until it is unmounted or sent SIGTERM or SIGINT;
// the mount goes away with the process, however it ends.

#include "CRequestMeter.h"
#include "MeteredWire.h"

#define FUSE_USE_VERSION 312
#include <fuse.h>
#include <fuse_lowlevel.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace {

int g_nSourceFd = -1;
bool g_bDirectIo = false;
bool g_bAsyncDirectIo = true;
size_t g_nMostPerRead = 0;  // 0: as much as asked
unsigned g_nDelayMs = 0;
bool g_bInterruptible = false;
unsigned g_nLatencyUs = 0;
const char* g_pszStats = nullptr;
unsigned g_nThreads = 256;

// 0, or -EINTR when the request was interrupted while it waited. Requests
// are answered on threads of their own (the loop is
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
    if (g_nLatencyUs != 0) {
        pConfig->entry_timeout = 0;
        pConfig->attr_timeout = 0;
        pConfig->negative_timeout = 0;
    }
    // The kernel's default (12 background requests, held back from 9) would
    // cap a reader's asynchronous reads below what a network share takes.
    pConnection->max_background = static_cast<uint16_t>(std::min(g_nThreads, 65535u));
    pConnection->congestion_threshold = static_cast<uint16_t>(pConnection->max_background * 3 / 4);
    return nullptr;
}

int GetAttr(const char* pszPath, struct stat* pStat, fuse_file_info*)
{
    return fstatat(g_nSourceFd, Relative(pszPath), pStat, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : -errno;
}

int ReadLink(const char* pszPath, char* pBuffer, size_t nSize)
{
    const ssize_t nGot = readlinkat(g_nSourceFd, Relative(pszPath), pBuffer, nSize - 1);
    if (nGot < 0)
        return -errno;
    pBuffer[nGot] = '\0';
    return 0;
}

int StatFs(const char*, struct statvfs* pStat)
{
    return fstatvfs(g_nSourceFd, pStat) == 0 ? 0 : -errno;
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
               "                                 [--delay-ms=N [--interruptible]] [--latency-us=N]\n"
               "                                 [--stats=FILE] [--threads=N] SOURCE MOUNTPOINT\n",
               stderr);
    return 2;
}

unsigned Number(const char* pszArg, const char* pszOption)
{
    return static_cast<unsigned>(std::strtoul(pszArg + std::strlen(pszOption), nullptr, 10));
}

void WriteStats(CRequestMeter& meter)
{
    if (!g_pszStats)
        return;
    if (std::strcmp(g_pszStats, "-") == 0) {
        meter.Write(stdout);
        return;
    }
    std::FILE* pOut = std::fopen(g_pszStats, "w");
    if (!pOut) {
        std::fprintf(stderr, "pairwick-test-passthrough: %s: %s\n", g_pszStats, std::strerror(errno));
        return;
    }
    meter.Write(pOut);
    std::fclose(pOut);
}

// fuse_main's steps, with the meter put on the wire between mounting and
// the loop, and the loop's threads not capped at libfuse's default of 10.
int Serve(std::vector<const char*> fuseArgs, const fuse_operations& operations, const char* pszMountPoint)
{
    fuse_args args = FUSE_ARGS_INIT(static_cast<int>(fuseArgs.size()), const_cast<char**>(fuseArgs.data()));
    fuse* pFuse = fuse_new(&args, &operations, sizeof(operations), nullptr);
    if (!pFuse)
        return 1;
    int nResult = 1;
    CRequestMeter meter;
    if (fuse_mount(pFuse, pszMountPoint) == 0) {
        fuse_session* pSession = fuse_get_session(pFuse);
        const bool bMetered = (g_nLatencyUs == 0 && !g_pszStats)
                              || AttachMeteredWire(pSession, meter, std::chrono::microseconds(g_nLatencyUs));
        if (!bMetered)
            std::fprintf(stderr, "pairwick-test-passthrough: cannot meter the mount: %s\n", std::strerror(errno));
        if (bMetered && fuse_set_signal_handlers(pSession) == 0) {
            fuse_loop_config* pLoop = fuse_loop_cfg_create();
            fuse_loop_cfg_set_max_threads(pLoop, g_nThreads);
            fuse_loop_cfg_set_idle_threads(pLoop, g_nThreads);
            nResult = fuse_loop_mt(pFuse, pLoop) == 0 ? 0 : 1;
            fuse_loop_cfg_destroy(pLoop);
            fuse_remove_signal_handlers(pSession);
        }
        fuse_unmount(pFuse);
    }
    fuse_destroy(pFuse);
    fuse_opt_free_args(&args);
    WriteStats(meter);
    return nResult;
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
            g_nDelayMs = Number(argv[i], "--delay-ms=");
        else if (strArg == "--interruptible")
            g_bInterruptible = true;
        else if (strArg.starts_with("--latency-us="))
            g_nLatencyUs = Number(argv[i], "--latency-us=");
        else if (strArg.starts_with("--stats="))
            g_pszStats = argv[i] + std::strlen("--stats=");
        else if (strArg.starts_with("--threads="))
            g_nThreads = Number(argv[i], "--threads=");
        else if (strArg.starts_with("-"))
            return Usage();
        else
            folders.push_back(argv[i]);
    }
    if (folders.size() != 2 || ((g_nMostPerRead != 0 || !g_bAsyncDirectIo) && !g_bDirectIo) ||
        (g_bInterruptible && g_nDelayMs == 0) || g_nThreads == 0)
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
    operations.readlink = ReadLink;
    operations.statfs = StatFs;
    // Read-only; auto_unmount takes the mount away if this process dies
    // without unmounting.
    return Serve({argv[0], "-o", "ro,auto_unmount,fsname=pairwick-passthrough,subtype=passthrough"}, operations,
                 folders[1]);
}
