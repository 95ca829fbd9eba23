#include "CBatchReader.h"

#include "SystemCalls.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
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

#include <liburing.h>

namespace {

// Cancellations complete too: their completions carry this bit.
constexpr uint64_t kCancelTag = uint64_t{1} << 63;
constexpr long long kWaitSliceNs = 20'000'000;

// Results that say the ring, not the file, failed: its workers could not
// start, or it was interrupted. The file is then read the plain way.
bool IsRingFault(int nError)
{
    return nError == ECANCELED || nError == EAGAIN || nError == EINTR;
}

// The system ran short: left to the file-by-file path, which waits it out
// or stops the run.
bool IsWantOfResources(int nError)
{
    return nError == EMFILE || nError == ENFILE || nError == ENOMEM;
}

} // namespace

struct CBatchReader::Ring
{
    enum class Waited { Completed, Stopped, Broken };

    io_uring ring{};
    bool bSetUp = false;
    bool bFailed = false;          // a fault was met: give the ring up after this batch
    unsigned nInFlight = 0;        // submitted, completion not taken yet
    size_t nRequests = 0;          // of the batch under way
    std::vector<int> results = std::vector<int>(kMostFiles);
    std::vector<bool> finished = std::vector<bool>(kMostFiles);
    std::vector<char> buffers;

    ~Ring()
    {
        if (bSetUp)
            io_uring_queue_exit(&ring);
    }

    bool SetUp();
    bool Submit(unsigned nPrepared);
    Waited WaitAll(const std::function<bool()>& keepGoing);
    void CallOffInFlight();
    bool Drain();
};

bool CBatchReader::Ring::SetUp()
{
    if (sys::InjectedError(sys::Call::RingSetUp, ""))
        return false;
    bSetUp = io_uring_queue_init(2 * kMostFiles, &ring, 0) == 0;
    return bSetUp;
}

// Submits everything prepared; the system may take fewer than asked at a
// time. False when it takes none: what it did take is in flight.
bool CBatchReader::Ring::Submit(unsigned nPrepared)
{
    unsigned nSubmitted = 0;
    while (nSubmitted < nPrepared) {
        if (sys::InjectedError(sys::Call::RingSubmit, "")) {
            bFailed = true;
            return false;
        }
        const int nResult = io_uring_submit(&ring);
        if (nResult == -EINTR)
            continue;
        if (nResult <= 0) {
            bFailed = true;
            return false;
        }
        nSubmitted += static_cast<unsigned>(nResult);
        nInFlight += static_cast<unsigned>(nResult);
    }
    return true;
}

// Takes completions until none is in flight, asking keepGoing between
// slices of waiting; once it says no, every request in flight is called
// off, and waited for all the same.
CBatchReader::Ring::Waited CBatchReader::Ring::WaitAll(const std::function<bool()>& keepGoing)
{
    bool bStopped = false;
    while (nInFlight > 0) {
        io_uring_cqe* pCqe = nullptr;
        __kernel_timespec slice{0, kWaitSliceNs};
        int nResult = sys::InjectedError(sys::Call::RingWait, "");
        nResult = nResult != 0 ? -nResult : io_uring_wait_cqe_timeout(&ring, &pCqe, &slice);
        if (nResult == -ETIME || nResult == -EINTR) {
            if (!bStopped && !keepGoing()) {
                bStopped = true;
                CallOffInFlight();
            }
            continue;
        }
        if (nResult < 0) {
            bFailed = true;
            Drain();
            return Waited::Broken;
        }
        const uint64_t nTag = pCqe->user_data;
        if ((nTag & kCancelTag) == 0 && nTag < results.size()) {
            results[nTag] = pCqe->res;
            finished[nTag] = true;
        }
        io_uring_cqe_seen(&ring, pCqe);
        --nInFlight;
    }
    return bStopped ? Waited::Stopped : Waited::Completed;
}

// Asks the system to call off every request not yet finished; each
// cancellation completes too, so it counts as in flight.
void CBatchReader::Ring::CallOffInFlight()
{
    unsigned nPrepared = 0;
    for (size_t i = 0; i < nRequests; ++i) {
        if (finished[i])
            continue;
        io_uring_sqe* pSqe = io_uring_get_sqe(&ring);
        if (!pSqe)
            break;
        io_uring_prep_cancel64(pSqe, i, 0);
        io_uring_sqe_set_data64(pSqe, kCancelTag | i);
        ++nPrepared;
    }
    // A cancellation that cannot be submitted only means a longer wait.
    if (nPrepared > 0)
        Submit(nPrepared);
}

// After a failed wait: one more try to take every completion still owed,
// blocking. False when even that fails; the ring's buffers may then still
// be written to, so the ring must never be freed.
bool CBatchReader::Ring::Drain()
{
    while (nInFlight > 0) {
        io_uring_cqe* pCqe = nullptr;
        const int nResult = io_uring_wait_cqe(&ring, &pCqe);
        if (nResult == -EINTR)
            continue;
        if (nResult < 0)
            return false;
        io_uring_cqe_seen(&ring, pCqe);
        --nInFlight;
    }
    return true;
}

CBatchReader::CBatchReader() = default;

CBatchReader::~CBatchReader()
{
    // A ring with completions still owed keeps its buffers for good.
    if (m_pRing && m_pRing->nInFlight > 0)
        static_cast<void>(m_pRing.release());
}

bool CBatchReader::IsAvailable()
{
    if (!g_bAllowed)
        return false;
    if (!m_bTried) {
        m_bTried = true;
        auto pRing = std::make_unique<Ring>();
        if (pRing->SetUp())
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
    size_t nRoom = 0;
    for (size_t i = 0; i < nRequests; ++i)
        nRoom = std::max(nRoom, requests[i].nCount);
    if (ring.buffers.size() < nRoom * nRequests)
        ring.buffers.resize(nRoom * nRequests);

    // Trip one: open. The descriptors are the process's own, so each can
    // be examined before a byte of it is read.
    std::vector<int> fds(nRequests, -1);
    std::vector<bool> submitted(nRequests, false);
    std::fill(ring.finished.begin(), ring.finished.end(), false);
    unsigned nPrepared = 0;
    for (size_t i = 0; i < nRequests; ++i) {
        Request& request = requests[i];
        request.bDone = false;
        if (const int nError = sys::InjectedError(sys::Call::Open, request.pszName)) {
            ring.finished[i] = true; // nothing to call off
            if (IsWantOfResources(nError))
                continue;
            request.bDone = true;
            request.nOpenError = nError;
            request.verdict = nError == ELOOP ? OpenVerdict::NotListed : OpenVerdict::Failed;
            continue;
        }
        io_uring_sqe* pSqe = io_uring_get_sqe(&ring.ring);
        if (!pSqe) {
            ring.bFailed = true;
            continue;
        }
        io_uring_prep_openat(pSqe, request.nFolderFd, request.pszName, ListedFileOpenFlags(), 0);
        io_uring_sqe_set_data64(pSqe, i);
        submitted[i] = true;
        ++nPrepared;
    }
    bool bGoOn = nPrepared == 0 || ring.Submit(nPrepared);
    Ring::Waited waited = ring.WaitAll(keepGoing);
    for (size_t i = 0; i < nRequests; ++i) {
        Request& request = requests[i];
        if (!submitted[i] || !ring.finished[i])
            continue;
        int nResult = ring.results[i];
        if (const int nError = sys::InjectedError(sys::Call::RingResult, request.pszName)) {
            if (nResult >= 0)
                close(nResult);
            nResult = -nError;
        }
        if (nResult >= 0) {
            fds[i] = nResult;
            uint64_t nSize = 0;
            request.verdict = ExamineOpened(fds[i], request.pListed, request.id, nSize, request.nOpenError);
            request.bDone = request.verdict != OpenVerdict::Opened;
            if (request.bDone) {
                close(fds[i]);
                fds[i] = -1;
            } else {
                // How much the read must bring to be whole.
                ring.results[i] = static_cast<int>(std::min<uint64_t>(request.nCount, nSize));
            }
            continue;
        }
        if (IsRingFault(-nResult))
            ring.bFailed = true;
        if (IsRingFault(-nResult) || IsWantOfResources(-nResult))
            continue;
        request.bDone = true;
        request.verdict = nResult == -ELOOP ? OpenVerdict::NotListed : OpenVerdict::Failed;
        request.nOpenError = -nResult;
    }
    bGoOn = bGoOn && waited == Ring::Waited::Completed;

    // Trip two: read what passed, into the ring's own buffers.
    std::vector<int> wanted(nRequests, 0);
    std::fill(ring.finished.begin(), ring.finished.end(), true);
    nPrepared = 0;
    for (size_t i = 0; bGoOn && i < nRequests; ++i) {
        if (fds[i] < 0)
            continue;
        wanted[i] = ring.results[i];
        if (const int nError = sys::InjectedError(sys::Call::Read, requests[i].pszName)) {
            requests[i].bDone = true;
            requests[i].nReadError = nError;
            continue;
        }
        ring.finished[i] = false;
        io_uring_sqe* pSqe = io_uring_get_sqe(&ring.ring);
        if (!pSqe) {
            ring.bFailed = true;
            continue;
        }
        io_uring_prep_read(pSqe, fds[i], ring.buffers.data() + i * nRoom, static_cast<unsigned>(requests[i].nCount), 0);
        io_uring_sqe_set_data64(pSqe, i);
        ++nPrepared;
    }
    if (nPrepared > 0) {
        bGoOn = ring.Submit(nPrepared);
        waited = ring.WaitAll(keepGoing);
        bGoOn = bGoOn && waited != Ring::Waited::Stopped;
    }
    for (size_t i = 0; i < nRequests; ++i) {
        Request& request = requests[i];
        if (fds[i] < 0)
            continue;
        if (bGoOn && !request.bDone) {
            int nResult = ring.finished[i] ? ring.results[i] : -ECANCELED;
            if (const int nError = sys::InjectedError(sys::Call::RingResult, request.pszName))
                nResult = -nError;
            if (nResult == wanted[i]) {
                std::memcpy(request.pBuffer, ring.buffers.data() + i * nRoom, static_cast<size_t>(nResult));
                request.nGot = static_cast<size_t>(nResult);
                request.bDone = true;
            } else if (nResult >= 0 || IsRingFault(-nResult)) {
                // Short, long or called off: the plain read decides. Some
                // file systems (FUSE with direct I/O) give a first read
                // short, and the ring's retry of it is not to be trusted.
                ring.bFailed = ring.bFailed || nResult < 0;
                const ssize_t nGot = ReadUpTo(fds[i], 0, request.pBuffer, request.nCount,
                                             static_cast<uint64_t>(wanted[i]), request.pszName);
                request.nReadError = nGot < 0 ? errno : 0;
                request.nGot = nGot < 0 ? 0 : static_cast<size_t>(nGot);
                request.bDone = true;
            } else {
                request.nReadError = -nResult;
                request.bDone = true;
            }
        }
        close(fds[i]);
    }
    if (ring.bFailed) {
        // Completions still owed (a wait that broke and could not be
        // drained): the ring and its buffers stay allocated for good.
        if (ring.nInFlight > 0)
            static_cast<void>(m_pRing.release());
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

bool CBatchReader::Read(std::span<Request>, const std::function<bool()>&)
{
    return true;
}

#endif
