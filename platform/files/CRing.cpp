#include "CRing.h"

#ifdef PAIRWICK_HAVE_LIBURING

#include "SystemCalls.h"

#include <cerrno>
#include <chrono>

namespace {

constexpr long long kWaitSliceNs = 20'000'000;
// How long requests called off are waited for. A request a file system
// has taken and does not let go of (a stalled FUSE daemon or network
// share) ignores the call; the ring is then left with it, and the caller
// does not wait the request out.
constexpr auto kCalledOffWait = std::chrono::milliseconds(200);

} // namespace

std::unique_ptr<CRing> CRing::SetUp(unsigned nEntries, unsigned nWorkers)
{
    if (sys::InjectedError(sys::Call::RingSetUp, ""))
        return nullptr;
    std::unique_ptr<CRing> pRing(new CRing);
    if (io_uring_queue_init(nEntries, &pRing->m_ring, 0) != 0) {
        pRing.release(); // never set up: nothing to give back
        return nullptr;
    }
    if (nWorkers > 0) {
        // Requests that always go to the ring's workers (a statx) get no
        // more than four a core by default. A kernel that cannot be told
        // keeps its default, and fewer wait at once.
        unsigned workers[2] = {nWorkers, 0};
        io_uring_register_iowq_max_workers(&pRing->m_ring, workers);
    }
    return pRing;
}

CRing::~CRing()
{
    io_uring_queue_exit(&m_ring);
}

bool CRing::IsRingFault(int nError)
{
    return nError == ECANCELED || nError == EAGAIN || nError == EINTR || nError == EINVAL || nError == EOPNOTSUPP;
}

bool CRing::Submit(unsigned nPrepared)
{
    unsigned nSubmitted = 0;
    while (nSubmitted < nPrepared) {
        if (sys::InjectedError(sys::Call::RingSubmit, ""))
            return false;
        const int nResult = io_uring_submit(&m_ring);
        if (nResult == -EINTR)
            continue;
        if (nResult <= 0)
            return false;
        nSubmitted += static_cast<unsigned>(nResult);
        m_nInFlight += static_cast<unsigned>(nResult);
    }
    return true;
}

CRing::Waited CRing::WaitAll(const std::function<void(uint64_t nTag, int nResult)>& take,
                             const std::function<bool()>* pKeepGoing,
                             const std::function<void(const std::function<void(uint64_t nTag)>&)>& callOff)
{
    bool bStopped = false;
    std::chrono::steady_clock::time_point calledOff;
    while (m_nInFlight > 0) {
        io_uring_cqe* pCqe = nullptr;
        __kernel_timespec slice{0, kWaitSliceNs};
        int nResult = sys::InjectedError(sys::Call::RingWait, "");
        if (nResult != 0)
            nResult = -nResult;
        else
            nResult = pKeepGoing ? io_uring_wait_cqe_timeout(&m_ring, &pCqe, &slice) : io_uring_wait_cqe(&m_ring, &pCqe);
        if (nResult == -EINTR && !pKeepGoing)
            continue;
        if (pKeepGoing && (nResult == -ETIME || nResult == -EINTR)) {
            if (!bStopped && !(*pKeepGoing)()) {
                bStopped = true;
                calledOff = std::chrono::steady_clock::now();
                CallOff(callOff);
            } else if (bStopped && std::chrono::steady_clock::now() - calledOff >= kCalledOffWait) {
                return Waited::Stopped;
            }
            continue;
        }
        if (nResult < 0) {
            Drain();
            return Waited::Broken;
        }
        const uint64_t nTag = pCqe->user_data;
        const int nAnswer = pCqe->res;
        io_uring_cqe_seen(&m_ring, pCqe);
        --m_nInFlight;
        if ((nTag & kCallOffTag) == 0)
            take(nTag, nAnswer);
    }
    return bStopped ? Waited::Stopped : Waited::Completed;
}

// Asks the system to call off every request callOff names; each call-off
// completes too, so it counts as in flight. One that cannot be submitted
// only means a longer wait.
void CRing::CallOff(const std::function<void(const std::function<void(uint64_t nTag)>&)>& callOff)
{
    if (!callOff)
        return;
    unsigned nPrepared = 0;
    callOff([&](uint64_t nTag) {
        io_uring_sqe* pSqe = NextSqe();
        if (!pSqe)
            return;
        io_uring_prep_cancel64(pSqe, nTag, 0);
        io_uring_sqe_set_data64(pSqe, kCallOffTag | nTag);
        ++nPrepared;
    });
    if (nPrepared > 0)
        Submit(nPrepared);
}

// After a failed wait: one more try to take every completion still owed,
// blocking. False when even that fails; the memory the requests name may
// then still be written to, so the ring's owner must leave it.
bool CRing::Drain()
{
    while (m_nInFlight > 0) {
        io_uring_cqe* pCqe = nullptr;
        if (sys::InjectedError(sys::Call::RingWait, ""))
            return false;
        const int nResult = io_uring_wait_cqe(&m_ring, &pCqe);
        if (nResult == -EINTR)
            continue;
        if (nResult < 0)
            return false;
        io_uring_cqe_seen(&m_ring, pCqe);
        --m_nInFlight;
    }
    return true;
}

#endif
