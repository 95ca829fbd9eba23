// pairwick-bench-read-batch: does batching the open, read and close of small
// files through io_uring save time over one system call after another?
// For every file in a list it reads the bytes a search reads of a small file
// at its first visit (the whole file and one byte more, at most 16 KiB + 1)
// in several ways, alternating them within each round, and prints the wall,
// user and system time of each pass:
//   plain          openat in the file's folder, fstat, a read that takes
//                  only cached bytes then pread for the rest, close: one
//                  file after another, as the search reads today;
//   plain+ahead    the same, but once a read had to wait for the disk the
//                  next 32 files (--ahead) are opened and their bytes asked for
//                  ahead, as the search does then (no change when warm);
//   uring+statx/B  B files a submission: for each, a statx of its name and a
//                  linked openat into a fixed-file slot, read, close of the
//                  slot; one io_uring_submit_and_wait per batch;
//   uring/B        the same without the statx, to see what identity costs.
// A checksum of every byte read must come out the same in every pass.

#include <liburing.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t kWholeUpTo = 16 * 1024;
constexpr size_t kMostRead = kWholeUpTo + 1;
constexpr int kOpenFlags = O_RDONLY | O_NOCTTY | O_NONBLOCK;

struct File
{
    int nFolderFd;
    std::string strName; // within its folder
    uint64_t nSize;      // as listed by the untimed walk
    size_t nWant;        // min(size + 1, 16 KiB + 1)
};

struct Options
{
    std::string strRoot = ".";
    std::string strList;
    int nRounds = 5;
    bool bCold = false;
    uint64_t nMaxSize = UINT64_MAX;
    size_t nLimit = SIZE_MAX;
    size_t nAhead = 32; // as the search does
    std::vector<unsigned> batches = {8, 32, 128};
};

struct Mode
{
    std::string strName;
    unsigned nBatch; // 0: plain
    bool bStatx;
    bool bAhead;
};

struct Pass
{
    double fWall = 0, fUser = 0, fSys = 0;
    uint64_t nChecksum = 0;
    uint64_t nBytes = 0;
    size_t nFailed = 0;   // could not be opened or read
    size_t nMismatch = 0; // statx or fstat disagrees with the walk
};

// Mixes a file's bytes with its place in the list, so that a file read into
// the wrong slot changes the sum as surely as a wrong byte.
uint64_t FileChecksum(const char* p, size_t n, size_t nIndex)
{
    uint64_t h = 0x9E3779B97F4A7C15ull ^ (nIndex * 0xC2B2AE3D27D4EB4Full) ^ n;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        h = (h ^ w) * 0xBF58476D1CE4E5B9ull;
        h ^= h >> 31;
    }
    for (; i < n; ++i)
        h = (h ^ static_cast<unsigned char>(p[i])) * 0x94D049BB133111EBull;
    return h ^ (h >> 29);
}

double Seconds(const timeval& tv)
{
    return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1e6;
}

// Times one pass: wall clock, and user and system time of the whole
// process (io_uring's worker threads are threads of this process).
template <typename F> Pass Timed(F&& run)
{
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    const auto start = std::chrono::steady_clock::now();
    Pass pass = run();
    const auto end = std::chrono::steady_clock::now();
    getrusage(RUSAGE_SELF, &after);
    pass.fWall = std::chrono::duration<double>(end - start).count();
    pass.fUser = Seconds(after.ru_utime) - Seconds(before.ru_utime);
    pass.fSys = Seconds(after.ru_stime) - Seconds(before.ru_stime);
    return pass;
}

// A file opened and fstat'ed, as the search opens it.
struct Opened
{
    int nFd = -1;
    bool bAsListed = false; // a regular file of the listed size
};

Opened OpenPlain(const File& file)
{
    Opened opened;
    opened.nFd = openat(file.nFolderFd, file.strName.c_str(), kOpenFlags | O_CLOEXEC);
    struct stat st;
    opened.bAsListed = opened.nFd >= 0 && fstat(opened.nFd, &st) == 0 && S_ISREG(st.st_mode)
        && static_cast<uint64_t>(st.st_size) == file.nSize;
    return opened;
}

// A first read that takes only cached bytes, then pread for the rest, up to
// the listed size; -1 on an error. bWaited: the bytes were not all cached.
ssize_t ReadFirstBlock(int nFd, const File& file, char* pBuffer, bool& bWaited)
{
    iovec vector{pBuffer, file.nWant};
    ssize_t nGot = preadv2(nFd, &vector, 1, 0, RWF_NOWAIT);
    size_t nDone = nGot > 0 ? static_cast<size_t>(nGot) : 0;
    bWaited = nDone < file.nWant && nDone < file.nSize;
    while (nDone < file.nWant && nDone < file.nSize) {
        nGot = pread(nFd, pBuffer + nDone, file.nWant - nDone, static_cast<off_t>(nDone));
        if (nGot < 0 && errno == EINTR)
            continue;
        if (nGot < 0)
            return -1;
        if (nGot == 0)
            break;
        nDone += static_cast<size_t>(nGot);
    }
    return static_cast<ssize_t>(nDone);
}

// One file after another, as the search reads a class of small files today.
// With bAhead, also as it does once a read had to wait for the disk: the
// next nAhead files are opened and their blocks asked for
// (POSIX_FADV_WILLNEED) before the file at hand is read. A file that was
// asked for ahead does not tell whether the disk is still slow.
Pass ReadPlain(const std::vector<File>& files, bool bAhead, size_t nAhead)
{
    Pass pass;
    std::vector<char> buffer(kMostRead);
    std::vector<Opened> ahead(bAhead ? files.size() : 0);
    bool bFromDisk = false;
    size_t nAdvised = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        if (bAhead && bFromDisk) {
            const size_t nEnd = std::min(files.size(), i + 1 + nAhead);
            for (nAdvised = std::max(nAdvised, i + 1); nAdvised < nEnd; ++nAdvised) {
                ahead[nAdvised] = OpenPlain(files[nAdvised]);
                if (ahead[nAdvised].nFd >= 0)
                    posix_fadvise(ahead[nAdvised].nFd, 0, static_cast<off_t>(files[nAdvised].nWant),
                                  POSIX_FADV_WILLNEED);
            }
        }
        const File& file = files[i];
        const bool bWasAdvised = bAhead && ahead[i].nFd >= 0;
        const Opened opened = bWasAdvised ? ahead[i] : OpenPlain(file);
        if (opened.nFd < 0) {
            ++pass.nFailed;
            continue;
        }
        if (!opened.bAsListed)
            ++pass.nMismatch;
        bool bWaited = false;
        const ssize_t nDone = ReadFirstBlock(opened.nFd, file, buffer.data(), bWaited);
        close(opened.nFd);
        if (!bWasAdvised)
            bFromDisk = bWaited;
        if (nDone < 0) {
            ++pass.nFailed;
            continue;
        }
        pass.nChecksum += FileChecksum(buffer.data(), static_cast<size_t>(nDone), i);
        pass.nBytes += static_cast<uint64_t>(nDone);
    }
    return pass;
}

enum class Step : uint64_t { Statx, Open, Read, Close };

uint64_t Tag(size_t nSlot, Step step)
{
    return (static_cast<uint64_t>(nSlot) << 2) | static_cast<uint64_t>(step);
}

// A ring for batches of nBatch files, with as many fixed-file slots. The
// kernel may refuse io_uring altogether (a sysctl, a seccomp filter, an
// old kernel): then the error says so and the caller measures plain only.
bool OpenRing(io_uring& ring, unsigned nBatch, std::string& strError)
{
    io_uring_params params{};
    // Completions are handled when we wait for them, on this thread only.
    params.flags = IORING_SETUP_SINGLE_ISSUER | IORING_SETUP_DEFER_TASKRUN;
    int nResult = io_uring_queue_init_params(4 * nBatch, &ring, &params);
    if (nResult == -EINVAL) {
        params = {};
        nResult = io_uring_queue_init_params(4 * nBatch, &ring, &params);
    }
    if (nResult < 0) {
        strError = std::string("io_uring_queue_init: ") + std::strerror(-nResult);
        return false;
    }
    nResult = io_uring_register_files_sparse(&ring, nBatch);
    if (nResult < 0) {
        io_uring_queue_exit(&ring);
        strError = std::string("io_uring_register_files_sparse: ") + std::strerror(-nResult);
        return false;
    }
    return true;
}

Pass ReadBatched(const std::vector<File>& files, unsigned nBatch, bool bStatx)
{
    Pass pass;
    io_uring ring;
    std::string strError;
    if (!OpenRing(ring, nBatch, strError)) {
        std::fprintf(stderr, "pairwick-bench-read-batch: %s\n", strError.c_str());
        std::exit(1);
    }
    std::vector<char> buffers(static_cast<size_t>(nBatch) * kMostRead);
    std::vector<struct statx> stats(nBatch);
    std::vector<int> results(static_cast<size_t>(nBatch) * 4);
    for (size_t nStart = 0; nStart < files.size(); nStart += nBatch) {
        const size_t nCount = std::min<size_t>(nBatch, files.size() - nStart);
        for (size_t j = 0; j < nCount; ++j) {
            const File& file = files[nStart + j];
            const unsigned nSlot = static_cast<unsigned>(j);
            io_uring_sqe* pSqe = nullptr;
            if (bStatx) {
                pSqe = io_uring_get_sqe(&ring);
                io_uring_prep_statx(pSqe, file.nFolderFd, file.strName.c_str(), 0,
                                    STATX_TYPE | STATX_INO | STATX_SIZE, &stats[j]);
                io_uring_sqe_set_data64(pSqe, Tag(j, Step::Statx));
            }
            pSqe = io_uring_get_sqe(&ring);
            io_uring_prep_openat_direct(pSqe, file.nFolderFd, file.strName.c_str(), kOpenFlags, 0, nSlot);
            pSqe->flags |= IOSQE_IO_LINK;
            io_uring_sqe_set_data64(pSqe, Tag(j, Step::Open));
            pSqe = io_uring_get_sqe(&ring);
            io_uring_prep_read(pSqe, static_cast<int>(nSlot), buffers.data() + j * kMostRead,
                               static_cast<unsigned>(file.nWant), 0);
            pSqe->flags |= IOSQE_FIXED_FILE | IOSQE_IO_LINK;
            io_uring_sqe_set_data64(pSqe, Tag(j, Step::Read));
            pSqe = io_uring_get_sqe(&ring);
            io_uring_prep_close_direct(pSqe, nSlot);
            io_uring_sqe_set_data64(pSqe, Tag(j, Step::Close));
        }
        const unsigned nExpected = static_cast<unsigned>(nCount) * (bStatx ? 4 : 3);
        const int nSubmitted = io_uring_submit_and_wait(&ring, nExpected);
        if (nSubmitted < 0 || static_cast<unsigned>(nSubmitted) != nExpected) {
            std::fprintf(stderr, "pairwick-bench-read-batch: io_uring_submit_and_wait: %s\n",
                         nSubmitted < 0 ? std::strerror(-nSubmitted) : "not all submitted");
            std::exit(1);
        }
        for (unsigned nSeen = 0; nSeen < nExpected; ++nSeen) {
            io_uring_cqe* pCqe = nullptr;
            const int nWait = io_uring_wait_cqe(&ring, &pCqe);
            if (nWait < 0) {
                std::fprintf(stderr, "pairwick-bench-read-batch: io_uring_wait_cqe: %s\n", std::strerror(-nWait));
                std::exit(1);
            }
            results[pCqe->user_data] = pCqe->res;
            io_uring_cqe_seen(&ring, pCqe);
        }
        for (size_t j = 0; j < nCount; ++j) {
            const File& file = files[nStart + j];
            const int nRead = results[Tag(j, Step::Read)];
            if (results[Tag(j, Step::Open)] < 0 || nRead < 0) {
                ++pass.nFailed;
                continue;
            }
            if (bStatx
                && (results[Tag(j, Step::Statx)] < 0 || !S_ISREG(stats[j].stx_mode) || stats[j].stx_size != file.nSize))
                ++pass.nMismatch;
            // A regular file gives all it has up to what was asked; less
            // than the listed size means it shrank, which plain reads see too.
            pass.nChecksum += FileChecksum(buffers.data() + j * kMostRead, static_cast<size_t>(nRead), nStart + j);
            pass.nBytes += static_cast<uint64_t>(nRead);
        }
    }
    io_uring_queue_exit(&ring);
    return pass;
}

bool DropCaches(std::string& strError)
{
    sync();
    const int nFd = open("/proc/sys/vm/drop_caches", O_WRONLY | O_CLOEXEC);
    if (nFd < 0 || write(nFd, "3\n", 2) != 2) {
        strError = std::string("cannot drop the page cache (needs root): ") + std::strerror(errno);
        if (nFd >= 0)
            close(nFd);
        return false;
    }
    close(nFd);
    return true;
}

// Before a warm pass every file is read once, since this kernel pages out
// file pages left idle for about a minute; before a cold pass the cache is
// dropped and the files are stat'ed, as the walk does before any read.
void Prepare(const std::vector<File>& files, bool bCold)
{
    if (!bCold) {
        ReadPlain(files, false, 0);
        return;
    }
    std::string strError;
    if (!DropCaches(strError)) {
        std::fprintf(stderr, "pairwick-bench-read-batch: %s\n", strError.c_str());
        std::exit(1);
    }
    struct stat st;
    for (const File& file : files)
        fstatat(file.nFolderFd, file.strName.c_str(), &st, AT_SYMLINK_NOFOLLOW);
}

// One line a path; a manifest's lines (counts, then the path, split by
// tabs) give their last field. Folders are opened once, as the search
// keeps them open, and each file is stat'ed once (the walk, untimed).
bool LoadFiles(const Options& options, std::vector<File>& files, std::map<std::string, int>& folders)
{
    std::FILE* pIn = options.strList == "-" ? stdin : std::fopen(options.strList.c_str(), "r");
    if (!pIn) {
        std::fprintf(stderr, "pairwick-bench-read-batch: cannot read %s: %s\n", options.strList.c_str(),
                     std::strerror(errno));
        return false;
    }
    const int nRootFd = open(options.strRoot.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (nRootFd < 0) {
        std::fprintf(stderr, "pairwick-bench-read-batch: cannot open %s: %s\n", options.strRoot.c_str(),
                     std::strerror(errno));
        return false;
    }
    char* pszLine = nullptr;
    size_t nCapacity = 0;
    ssize_t nLength;
    size_t nSkipped = 0;
    while (files.size() < options.nLimit && (nLength = getline(&pszLine, &nCapacity, pIn)) > 0) {
        std::string strLine(pszLine, static_cast<size_t>(nLength));
        if (strLine.back() == '\n')
            strLine.pop_back();
        const size_t nTab = strLine.rfind('\t');
        const std::string strPath = nTab == std::string::npos ? strLine : strLine.substr(nTab + 1);
        const size_t nSlash = strPath.rfind('/');
        const std::string strFolder = nSlash == std::string::npos ? "." : strPath.substr(0, nSlash);
        const std::string strName = nSlash == std::string::npos ? strPath : strPath.substr(nSlash + 1);
        auto it = folders.find(strFolder);
        if (it == folders.end()) {
            const int nFd = openat(nRootFd, strFolder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (nFd < 0) {
                std::fprintf(stderr, "pairwick-bench-read-batch: cannot open %s: %s\n", strFolder.c_str(),
                             std::strerror(errno));
                return false;
            }
            it = folders.emplace(strFolder, nFd).first;
        }
        struct stat st;
        if (fstatat(it->second, strName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)
            || static_cast<uint64_t>(st.st_size) > options.nMaxSize) {
            ++nSkipped;
            continue;
        }
        const uint64_t nSize = static_cast<uint64_t>(st.st_size);
        files.push_back({it->second, strName, nSize, static_cast<size_t>(std::min<uint64_t>(nSize + 1, kMostRead))});
    }
    std::free(pszLine);
    if (pIn != stdin)
        std::fclose(pIn);
    close(nRootFd);
    if (nSkipped != 0)
        std::printf("skipped %zu entries (not a regular file, gone, or larger than --max-size)\n", nSkipped);
    return true;
}

void RaiseOpenFileLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void Usage()
{
    std::fprintf(stderr,
                 "Usage: pairwick-bench-read-batch [--root DIR] [--rounds N] [--cold] [--max-size BYTES]\n"
                 "           [--limit N] [--batches B,B,...] [--ahead N] LIST\n"
                 "LIST: one path a line (relative to --root), or a benchmark manifest; - reads stdin.\n"
                 "--cold drops the page cache before every pass (root only).\n"
                 "--ahead: files plain+ahead opens and asks for ahead once the disk is slow (32).\n");
}

bool ParseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string strArg = argv[i];
        const bool bHasValue = i + 1 < argc;
        if (strArg == "--root" && bHasValue)
            options.strRoot = argv[++i];
        else if (strArg == "--rounds" && bHasValue)
            options.nRounds = std::max(1, std::atoi(argv[++i]));
        else if (strArg == "--cold")
            options.bCold = true;
        else if (strArg == "--max-size" && bHasValue)
            options.nMaxSize = std::strtoull(argv[++i], nullptr, 10);
        else if (strArg == "--ahead" && bHasValue)
            options.nAhead = std::strtoull(argv[++i], nullptr, 10);
        else if (strArg == "--limit" && bHasValue)
            options.nLimit = std::strtoull(argv[++i], nullptr, 10);
        else if (strArg == "--batches" && bHasValue) {
            options.batches.clear();
            for (char* p = argv[++i]; *p;) {
                const unsigned long nBatch = std::strtoul(p, &p, 10);
                if (nBatch == 0 || nBatch > 1024)
                    return false;
                options.batches.push_back(static_cast<unsigned>(nBatch));
                if (*p == ',')
                    ++p;
                else if (*p)
                    return false;
            }
        } else if (options.strList.empty() && (strArg == "-" || strArg[0] != '-'))
            options.strList = strArg;
        else
            return false;
    }
    return !options.strList.empty() && !options.batches.empty();
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        Usage();
        return 2;
    }
    RaiseOpenFileLimit();
    std::vector<File> files;
    std::map<std::string, int> folders;
    if (!LoadFiles(options, files, folders))
        return 1;
    if (files.empty()) {
        std::fprintf(stderr, "pairwick-bench-read-batch: no files to read\n");
        return 1;
    }
    if (options.bCold) {
        std::string strError;
        if (!DropCaches(strError)) {
            std::fprintf(stderr, "pairwick-bench-read-batch: --cold: %s\n", strError.c_str());
            return 1;
        }
    }

    std::vector<Mode> modes = {{"plain", 0, false, false}, {"plain+ahead", 0, false, true}};
    {
        io_uring probe;
        std::string strError;
        if (OpenRing(probe, options.batches.front(), strError)) {
            io_uring_queue_exit(&probe);
            for (unsigned nBatch : options.batches) {
                modes.push_back({"uring+statx/" + std::to_string(nBatch), nBatch, true, false});
                modes.push_back({"uring/" + std::to_string(nBatch), nBatch, false, false});
            }
        } else {
            std::printf("io_uring is not available here (%s): measuring plain reads only\n", strError.c_str());
        }
    }

    std::printf("%zu files in %zu folders, %s, %d rounds, modes alternating\n", files.size(), folders.size(),
                options.bCold ? "cold (cache dropped before each pass)" : "warm (read once before each pass)",
                options.nRounds);
    std::printf("%-16s %5s %9s %8s %8s %10s %8s %8s %16s\n", "mode", "round", "wall(s)", "user(s)", "sys(s)",
                "bytes", "failed", "mismatch", "checksum");
    std::vector<std::vector<Pass>> passes(modes.size());
    for (int nRound = 0; nRound < options.nRounds; ++nRound) {
        // Each round starts with another mode, so that no mode always
        // follows the same one.
        for (size_t k = 0; k < modes.size(); ++k) {
            const size_t m = (k + static_cast<size_t>(nRound)) % modes.size();
            const Mode& mode = modes[m];
            Prepare(files, options.bCold);
            const Pass pass = Timed([&] {
                return mode.nBatch == 0 ? ReadPlain(files, mode.bAhead, options.nAhead)
                                        : ReadBatched(files, mode.nBatch, mode.bStatx);
            });
            std::printf("%-16s %5d %9.3f %8.3f %8.3f %10llu %8zu %8zu %016llx\n", mode.strName.c_str(), nRound + 1,
                        pass.fWall, pass.fUser, pass.fSys, static_cast<unsigned long long>(pass.nBytes),
                        pass.nFailed, pass.nMismatch, static_cast<unsigned long long>(pass.nChecksum));
            std::fflush(stdout);
            passes[m].push_back(pass);
        }
    }
    bool bAllSame = true;
    for (const auto& modePasses : passes)
        for (const Pass& pass : modePasses)
            bAllSame = bAllSame && pass.nChecksum == passes[0].front().nChecksum;

    // Speed-ups are wall time over wall time within each round (the load of
    // the moment weighs on both alike), then the median of those.
    std::printf("\nMedians over %d rounds. Range: slowest over fastest wall. Speed-up: the wall time of plain\n"
                "(plain+ahead) over the mode's in the same round, median over the rounds.\n",
                options.nRounds);
    std::printf("| Mode | Wall (s) | Range | User (s) | Sys (s) | User+sys (s) | µs a file | Speed-up over plain "
                "| over plain+ahead |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    for (size_t m = 0; m < modes.size(); ++m) {
        std::vector<double> walls, users, syss, cpus, overPlain, overAhead;
        for (size_t r = 0; r < passes[m].size(); ++r) {
            const Pass& pass = passes[m][r];
            walls.push_back(pass.fWall);
            users.push_back(pass.fUser);
            syss.push_back(pass.fSys);
            cpus.push_back(pass.fUser + pass.fSys);
            overPlain.push_back(passes[0][r].fWall / pass.fWall);
            overAhead.push_back(passes[1][r].fWall / pass.fWall);
        }
        const double fWall = Median(walls);
        std::printf("| %s | %.3f | %.2f | %.3f | %.3f | %.3f | %.1f | %.2f | %.2f |\n", modes[m].strName.c_str(),
                    fWall,
                    *std::max_element(walls.begin(), walls.end()) / *std::min_element(walls.begin(), walls.end()),
                    Median(users), Median(syss), Median(cpus), fWall * 1e6 / static_cast<double>(files.size()),
                    Median(overPlain), Median(overAhead));
    }
    if (!bAllSame) {
        std::printf("\nThe checksums differ between passes: some mode read other bytes.\n");
        return 1;
    }
    std::printf("\nEvery pass read the same bytes (checksum %016llx).\n",
                static_cast<unsigned long long>(passes[0].front().nChecksum));
    return 0;
}
