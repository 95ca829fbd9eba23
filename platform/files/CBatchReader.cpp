#include "CBatchReader.h"

#include "LeftToTheSystem.h"
#include "SystemCalls.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace {

std::atomic<bool> g_bAllowed{true};

} // namespace

void CBatchReader::Allow(bool bAllowed)
{
    g_bAllowed = bAllowed;
}

#ifdef PAIRWICK_HAVE_LIBURING

#include "CRing.h"

namespace {

// Closes complete too: their completions carry this bit, and are only
// counted.
constexpr uint64_t kCloseTag = uint64_t{1} << 62;

// The system ran short: left to the file-by-file path, which waits it out
// or stops the run.
bool IsWantOfResources(int nError)
{
    return nError == EMFILE || nError == ENFILE || nError == ENOMEM;
}

} // namespace

// The ring, and beside it what its requests write into: a ring left with
// completions owed keeps them.
struct CBatchReader::Ring
{
    using Waited = CRing::Waited;

    std::unique_ptr<CRing> pRing;
    bool bFailed = false;          // a fault was met: give the ring up after this batch
    size_t nRequests = 0;          // of the batch under way
    std::vector<int> results = std::vector<int>(kMostFiles);
    std::vector<bool> finished = std::vector<bool>(kMostFiles); // its completion of this trip was taken
    std::vector<bool> prepared = std::vector<bool>(kMostFiles); // it has an entry in this trip
    std::vector<struct statx> examined;
    unsigned nPreparedExtra = 0;   // entries of this trip beyond one a file

    unsigned InFlight() const { return pRing->InFlight(); }
    io_uring_sqe* NextSqe();
    // One trip to the system: prepare(i, sqe) is asked for each file and
    // returns whether it prepared an entry for it (tagged i); they are
    // submitted together and every completion is waited for.
    template <typename Prepare>
    Waited Trip(size_t nFiles, const std::function<bool()>& keepGoing, Prepare prepare);
    // A file's completion, as a test's fault hook may have it.
    int ResultOf(size_t nFile, const char* pszName) const;
    Waited WaitAll(const std::function<bool()>& keepGoing);
};

io_uring_sqe* CBatchReader::Ring::NextSqe()
{
    io_uring_sqe* pSqe = pRing->NextSqe();
    if (!pSqe)
        bFailed = true;
    return pSqe;
}

template <typename Prepare>
CBatchReader::Ring::Waited CBatchReader::Ring::Trip(size_t nFiles, const std::function<bool()>& keepGoing,
                                                    Prepare prepare)
{
    std::fill(finished.begin(), finished.end(), false);
    std::fill(prepared.begin(), prepared.end(), false);
    nPreparedExtra = 0;
    unsigned nPrepared = 0;
    for (size_t i = 0; i < nFiles; ++i) {
        io_uring_sqe* pSqe = nullptr;
        if (!prepare(i, pSqe))
            continue;
        io_uring_sqe_set_data64(pSqe, i);
        prepared[i] = true;
        ++nPrepared;
    }
    nPrepared += nPreparedExtra;
    if (nPrepared == 0)
        return Waited::Completed;
    const bool bSubmitted = pRing->Submit(nPrepared);
    bFailed = bFailed || !bSubmitted;
    const Waited waited = WaitAll(keepGoing);
    return bSubmitted || waited != Waited::Completed ? waited : Waited::Broken;
}

int CBatchReader::Ring::ResultOf(size_t nFile, const char* pszName) const
{
    const int nResult = results[nFile];
    if (const int nError = sys::InjectedError(sys::Call::RingResult, pszName))
        return -nError;
    return nResult;
}

// Once keepGoing says no, the files not finished are called off; what is
// still owed after the ring's wait for them fails the ring, which is given
// up with its buffers.
CBatchReader::Ring::Waited CBatchReader::Ring::WaitAll(const std::function<bool()>& keepGoing)
{
    const Waited waited = pRing->WaitAll(
        [this](uint64_t nTag, int nResult) {
            if (nTag < results.size()) {
                results[nTag] = nResult;
                finished[nTag] = true;
            }
        },
        &keepGoing,
        [this](const std::function<void(uint64_t)>& callOff) {
            for (size_t i = 0; i < nRequests; ++i)
                if (prepared[i] && !finished[i])
                    callOff(i);
        });
    if (waited == Waited::Broken || InFlight() > 0)
        bFailed = true;
    return waited;
}

CBatchReader::CBatchReader() = default;

CBatchReader::~CBatchReader()
{
    // A ring with completions still owed is never freed.
    if (m_pRing && m_pRing->InFlight() > 0)
        LeaveToTheSystem(m_pRing.release());
}

bool CBatchReader::GiveUp()
{
    m_bTried = true;
    if (!m_pRing || m_pRing->InFlight() > 0)
        return false;
    m_pRing.reset();
    return true;
}

bool CBatchReader::IsAvailable()
{
    if (!g_bAllowed)
        return false;
    if (!m_bTried) {
        m_bTried = true;
        auto pRing = std::make_unique<Ring>();
        pRing->pRing = CRing::SetUp(4 * kMostFiles);
        if (pRing->pRing)
            m_pRing = std::move(pRing);
    }
    return m_pRing != nullptr;
}

bool CBatchReader::Read(std::span<Request> requests, const std::function<bool()>& keepGoing)
{
    if (requests.empty() || !IsAvailable())
        return true;
    Ring& ring = *m_pRing;
    const size_t nRequests = std::min(requests.size(), kMostFiles);
    ring.nRequests = nRequests;
    if (ring.examined.size() < nRequests)
        ring.examined.resize(nRequests);
    for (size_t i = 0; i < nRequests; ++i) {
        requests[i].bDone = false;
        requests[i].nFd = -1;
    }

    // Trip one: open. The descriptors are the process's own, so each can
    // be examined before a byte of it is read.
    std::vector<int> fds(nRequests, -1);
    Ring::Waited waited = ring.Trip(nRequests, keepGoing, [&](size_t i, io_uring_sqe*& pSqe) {
        Request& request = requests[i];
        if (const int nError = sys::InjectedError(sys::Call::Open, request.pszName)) {
            // Want of descriptors or memory is left to the file-by-file
            // path, which waits it out or stops the run.
            if (!IsWantOfResources(nError)) {
                request.bDone = true;
                request.nOpenError = nError;
                request.verdict = nError == ELOOP ? OpenVerdict::NotListed : OpenVerdict::Failed;
            }
            return false;
        }
        if (!(pSqe = ring.NextSqe()))
            return false;
        io_uring_prep_openat(pSqe, request.nFolderFd, request.pszName, ListedFileOpenFlags(), 0);
        return true;
    });
    for (size_t i = 0; i < nRequests; ++i) {
        Request& request = requests[i];
        if (!ring.finished[i])
            continue;
        const int nResult = ring.ResultOf(i, request.pszName);
        if (nResult < 0 && ring.results[i] >= 0)
            close(ring.results[i]); // opened, but the fault hook says it failed
        if (nResult >= 0) {
            fds[i] = nResult;
        } else if (CRing::IsRingFault(-nResult)) {
            ring.bFailed = true;
        } else if (!IsWantOfResources(-nResult)) {
            request.bDone = true;
            request.verdict = nResult == -ELOOP ? OpenVerdict::NotListed : OpenVerdict::Failed;
            request.nOpenError = -nResult;
        }
    }

    // Trip two: examine each descriptor opened.
    if (waited == Ring::Waited::Completed) {
        waited = ring.Trip(nRequests, keepGoing, [&](size_t i, io_uring_sqe*& pSqe) {
            if (fds[i] < 0 || !(pSqe = ring.NextSqe()))
                return false;
            io_uring_prep_statx(pSqe, fds[i], "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_INO | STATX_SIZE,
                                &ring.examined[i]);
            return true;
        });
    }
    std::vector<int> wanted(nRequests, -1);
    for (size_t i = 0; i < nRequests; ++i) {
        if (fds[i] < 0 || waited != Ring::Waited::Completed)
            continue;
        Request& request = requests[i];
        const int nResult = ring.finished[i] ? ring.ResultOf(i, request.pszName) : -ECANCELED;
        uint64_t nSize = 0;
        if (nResult == 0) {
            const struct statx& examined = ring.examined[i];
            request.id = {makedev(examined.stx_dev_major, examined.stx_dev_minor), examined.stx_ino};
            nSize = examined.stx_size;
            request.verdict = VerdictOf(S_ISREG(examined.stx_mode), request.id, request.pListed);
        } else {
            // A kernel whose ring cannot examine a descriptor, or a ring
            // that failed: the plain examination decides.
            ring.bFailed = ring.bFailed || CRing::IsRingFault(-nResult);
            request.verdict = ExamineOpened(fds[i], request.pListed, request.id, nSize, request.nOpenError);
        }
        // The ring's reads are trusted only where the owner says so: on
        // FUSE and network file systems a read may come back short, and the
        // ring's own retry of a short read has been seen to fetch the rest
        // from the wrong offset while reporting the full count. Such files
        // are read the plain way, which continues short reads itself.
        if (request.verdict != OpenVerdict::Opened)
            request.bDone = true;
        else if (m_trustsReads && m_trustsReads(request.id.dev, fds[i]))
            wanted[i] = static_cast<int>(std::min<uint64_t>(request.nCount, nSize));
        else {
            // Left undone, to be read the plain way through the descriptor
            // opened and examined here: it is the caller's from now on.
            request.nFd = std::exchange(fds[i], -1);
            request.nSize = nSize;
        }
    }

    // Trip three: read what passed, and close every descriptor opened; a
    // close follows even a failed read.
    if (waited == Ring::Waited::Completed) {
        waited = ring.Trip(nRequests, keepGoing, [&](size_t i, io_uring_sqe*& pSqe) {
            if (fds[i] < 0)
                return false;
            if (wanted[i] >= 0) {
                if (const int nError = sys::InjectedError(sys::Call::Read, requests[i].pszName)) {
                    requests[i].bDone = true;
                    requests[i].nReadError = nError;
                    wanted[i] = -1;
                }
            }
            if (wanted[i] >= 0) {
                if (!(pSqe = ring.NextSqe()))
                    return false;
                io_uring_prep_read(pSqe, fds[i], requests[i].pBuffer, static_cast<unsigned>(requests[i].nCount), 0);
                // Not forced onto the ring's workers: a cached block is
                // copied at once as the trip is submitted, and one that
                // must come from the disk is fetched in the background by
                // the ring anyway. Handing every read to a worker cost a
                // thread wake-up a file.
                pSqe->flags |= IOSQE_IO_HARDLINK;
            }
            io_uring_sqe* pClose = ring.NextSqe();
            if (!pClose) {
                // No room to close it in the ring: closed here, once the
                // trip is over.
                if (pSqe)
                    pSqe->flags &= static_cast<unsigned char>(~IOSQE_IO_HARDLINK);
                return pSqe != nullptr;
            }
            io_uring_prep_close(pClose, fds[i]);
            io_uring_sqe_set_data64(pClose, kCloseTag | i);
            ring.nPreparedExtra += 1;
            // From here the ring closes it. Should the trip fail, it may
            // or may not have: the descriptor is then left open rather
            // than risk closing a number since given to someone else.
            fds[i] = -1;
            return pSqe != nullptr;
        });
    }
    for (size_t i = 0; i < nRequests; ++i) {
        Request& request = requests[i];
        if (fds[i] >= 0)
            close(fds[i]);
        if (wanted[i] < 0 || waited != Ring::Waited::Completed || !ring.finished[i])
            continue;
        const int nResult = ring.ResultOf(i, request.pszName);
        // Anything but the whole block, exactly, is left to the file-by-file
        // read: some file systems (FUSE with direct I/O) give a first read
        // short, and the ring's retry of it is not to be trusted.
        if (nResult == wanted[i]) {
            request.nGot = static_cast<size_t>(nResult);
            request.bDone = true;
        } else if (nResult < 0 && CRing::IsRingFault(-nResult)) {
            ring.bFailed = true;
        }
    }
    if (waited == Ring::Waited::Broken)
        ring.bFailed = true;
    if (ring.bFailed) {
        // Completions still owed (a wait that broke and could not be
        // drained): the ring stays allocated for good, and so must the
        // caller's buffers.
        if (ring.InFlight() > 0) {
            m_bBuffersLost = true;
            LeaveToTheSystem(m_pRing.release());
        }
        m_pRing.reset();
    }
    return waited != Ring::Waited::Stopped;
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

bool CBatchReader::GiveUp()
{
    return false;
}

bool CBatchReader::Read(std::span<Request>, const std::function<bool()>&)
{
    return true;
}

#endif
