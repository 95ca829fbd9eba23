#pragma once

// The one io_uring ring every batch of requests goes through: set up,
// submit, wait (with a call-off when the caller stops), take what is
// owed. Its users prepare their own entries and keep their own answers
// beside it. A ring with completions still owed must never be freed (they
// would land in memory since given to something else): its owner leaves
// it, with the memory its requests name, to the system (LeaveToTheSystem).
//
// Only built with liburing; without it, nobody has a ring.
#ifdef PAIRWICK_HAVE_LIBURING

#include <liburing.h>

#include <cstdint>
#include <functional>
#include <memory>

class CRing
{
public:
    enum class Waited { Completed, Stopped, Broken };
    // Completions of requests that only clear up (call-offs, closes) carry
    // these bits in their tags; WaitAll hands them on like any other.
    static constexpr uint64_t kCallOffTag = uint64_t{1} << 63;

    // A ring with room for nEntries at once; with nWorkers, the system may
    // start that many workers for requests it cannot answer at once. Null
    // when the system (or a test, through sys::Call::RingSetUp) refuses.
    static std::unique_ptr<CRing> SetUp(unsigned nEntries, unsigned nWorkers = 0);
    ~CRing();
    CRing(const CRing&) = delete;
    CRing& operator=(const CRing&) = delete;

    // The next entry to prepare; null when the ring is full.
    io_uring_sqe* NextSqe() { return io_uring_get_sqe(&m_ring); }
    // Submits everything prepared; the system may take fewer than asked at
    // a time. False when it takes none: what it did take is in flight.
    bool Submit(unsigned nPrepared);
    // Takes completions until none is in flight, handing each to take.
    // With keepGoing, it is asked between slices of waiting; once it says
    // no, every request in flight (callOff names them: their tags) is
    // called off and waited for kCalledOffWait at most, and what is still
    // owed then is the ring's: Stopped. Without it, waits as a plain
    // request would, until the system answers. Broken when the wait
    // failed (one more, blocking try to take what is owed was made).
    Waited WaitAll(const std::function<void(uint64_t nTag, int nResult)>& take,
                   const std::function<bool()>* pKeepGoing = nullptr,
                   const std::function<void(const std::function<void(uint64_t nTag)>&)>& callOff = {});
    unsigned InFlight() const { return m_nInFlight; }

    // Results that say the ring, not the file, failed: its workers could
    // not start, it was interrupted, or it does not know the request. The
    // request is then made the plain way, which has the last word.
    static bool IsRingFault(int nError);

private:
    CRing() = default;
    void CallOff(const std::function<void(const std::function<void(uint64_t nTag)>&)>& callOff);
    bool Drain();

    io_uring m_ring{};
    unsigned m_nInFlight = 0;
};

#endif
