#include "CBatchReader.h"

#include "SystemCalls.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <vector>

namespace {

std::atomic<bool> g_bAllowed{true};

} // namespace

void CBatchReader::Allow(bool bAllowed)
{
    g_bAllowed = bAllowed;
}

#ifdef PAIRWICK_HAVE_LIBURING

#include <liburing.h>

namespace {

// What each file's steps are told apart by in the completions.
enum Step : uint64_t { kExamine, kOpen, kRead, kClose, kSteps };

uint64_t Tag(size_t nFile, Step step)
{
    return nFile * kSteps + step;
}

// As the file-by-file open (CReadOnlyFile): a FIFO put in a file's place
// must not hang the run.
constexpr int kOpenFlags = O_RDONLY | O_NOCTTY | O_NONBLOCK;

} // namespace

struct CBatchReader::Ring
{
    io_uring ring{};
    std::vector<struct statx> examined = std::vector<struct statx>(kMostFiles);
    std::vector<int> results = std::vector<int>(kMostFiles * kSteps);

    ~Ring() { io_uring_queue_exit(&ring); }
};

CBatchReader::CBatchReader() = default;
CBatchReader::~CBatchReader() = default;

bool CBatchReader::IsAvailable()
{
    if (!g_bAllowed)
        return false;
    if (!m_bTried) {
        m_bTried = true;
        auto pRing = std::make_unique<Ring>();
        if (io_uring_queue_init(kMostFiles * kSteps, &pRing->ring, 0) < 0)
            return false;
        if (io_uring_register_files_sparse(&pRing->ring, kMostFiles) < 0) {
            io_uring_queue_exit(&pRing->ring);
            pRing->ring = {};
            return false;
        }
        m_pRing = std::move(pRing);
    }
    return m_pRing != nullptr;
}

// Each file: a lookup of its name, and a chain of open, read and close in
// a slot of its own; the close follows even a failed read, so no slot stays
// taken. A test's fault hook is asked as for a file-by-file open and read.
void CBatchReader::Read(std::span<Request> requests)
{
    if (requests.empty() || !IsAvailable())
        return;
    io_uring& ring = m_pRing->ring;
    std::array<bool, kMostFiles> submitted{};
    unsigned nExpected = 0;
    for (size_t i = 0; i < requests.size() && i < kMostFiles; ++i) {
        Request& request = requests[i];
        if (const int nError = sys::InjectedError(sys::Call::Open, request.pszName)) {
            request.nOpenError = nError;
            request.bDone = true;
            continue;
        }
        if (const int nError = sys::InjectedError(sys::Call::Read, "")) {
            request.nReadError = nError;
            request.bRegular = true;
            request.bDone = true;
            continue;
        }
        const unsigned nSlot = static_cast<unsigned>(i);
        io_uring_sqe* pSqe = io_uring_get_sqe(&ring);
        io_uring_prep_statx(pSqe, request.nFolderFd, request.pszName, 0,
                            STATX_TYPE | STATX_INO | STATX_SIZE, &m_pRing->examined[i]);
        io_uring_sqe_set_data64(pSqe, Tag(i, kExamine));
        pSqe = io_uring_get_sqe(&ring);
        io_uring_prep_openat_direct(pSqe, request.nFolderFd, request.pszName, kOpenFlags, 0, nSlot);
        pSqe->flags |= IOSQE_IO_LINK;
        io_uring_sqe_set_data64(pSqe, Tag(i, kOpen));
        pSqe = io_uring_get_sqe(&ring);
        io_uring_prep_read(pSqe, static_cast<int>(nSlot), request.pBuffer, static_cast<unsigned>(request.nCount), 0);
        pSqe->flags |= IOSQE_FIXED_FILE | IOSQE_IO_HARDLINK;
        io_uring_sqe_set_data64(pSqe, Tag(i, kRead));
        pSqe = io_uring_get_sqe(&ring);
        io_uring_prep_close_direct(pSqe, nSlot);
        io_uring_sqe_set_data64(pSqe, Tag(i, kClose));
        submitted[i] = true;
        nExpected += kSteps;
    }
    if (nExpected == 0)
        return;
    int nResult = io_uring_submit_and_wait(&ring, nExpected);
    for (unsigned nSeen = 0; nResult >= 0 && nSeen < nExpected;) {
        io_uring_cqe* pCqe = nullptr;
        nResult = io_uring_wait_cqe(&ring, &pCqe);
        if (nResult == -EINTR) { // a signal (the console's SIGINT) came while waiting
            nResult = 0;
            continue;
        }
        if (nResult < 0)
            break;
        m_pRing->results[pCqe->user_data] = pCqe->res;
        io_uring_cqe_seen(&ring, pCqe);
        ++nSeen;
    }
    if (nResult < 0) {
        // Completions not taken, or requests not submitted, would mix with
        // the next batch's: give the ring up, and with it every file of this
        // batch, which is then read one by one, as is every later file.
        for (size_t i = 0; i < requests.size(); ++i)
            if (submitted[i])
                requests[i].bDone = false;
        m_pRing.reset();
        return;
    }

    for (size_t i = 0; i < requests.size(); ++i) {
        if (!submitted[i])
            continue;
        Request& request = requests[i];
        const auto result = [&](Step step) { return m_pRing->results[Tag(i, step)]; };
        const struct statx& examined = m_pRing->examined[i];
        request.bDone = true;
        if (result(kExamine) < 0 || result(kOpen) < 0) {
            request.nOpenError = result(kExamine) < 0 ? -result(kExamine) : -result(kOpen);
            continue;
        }
        if (!S_ISREG(examined.stx_mode))
            continue;
        request.bRegular = true;
        request.id = {makedev(examined.stx_dev_major, examined.stx_dev_minor), examined.stx_ino};
        if (result(kRead) < 0) {
            request.nReadError = -result(kRead);
            continue;
        }
        request.nGot = static_cast<size_t>(result(kRead));
        // A regular file gives all it has up to what was asked: a shorter
        // read than its size calls for another look, file by file.
        if (request.nGot < request.nCount && request.nGot < examined.stx_size)
            request.bDone = false;
    }
}

#else

struct CBatchReader::Ring
{
};

CBatchReader::CBatchReader() = default;
CBatchReader::~CBatchReader() = default;

bool CBatchReader::IsAvailable()
{
    return false;
}

void CBatchReader::Read(std::span<Request>)
{
}

#endif
