/*
 * Replaces a libfuse session's read and write calls, so that the meter sees request headers on
 * their way in and answer headers on their way out. The meter and the latency are globals set by
 * AttachMeteredWire, so a process can meter one session at a time.
 */
#include "MeteredWire.h"

#include "CRequestMeter.h"

#define FUSE_USE_VERSION 312
#include <fuse_lowlevel.h>

#include <cerrno>
#include <linux/fuse.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

namespace {

CRequestMeter* g_pMeter = nullptr;
std::chrono::microseconds g_nLatency{0};

// The kernel never waits for an answer to these.
bool WantsAnswer(uint32_t nOpcode)
{
    return nOpcode != FUSE_FORGET && nOpcode != FUSE_BATCH_FORGET && nOpcode != FUSE_INTERRUPT;
}

void Wait(std::chrono::microseconds nFor)
{
    // For example, 1500000 microseconds become 1 s and 500000 * 1000 = 500000000 ns.
    timespec left{static_cast<time_t>(nFor.count() / 1000000), static_cast<long>(nFor.count() % 1000000) * 1000};
    // An interrupted sleep stores the time remaining in left, so the next turn sleeps only the
    // rest.
    while (clock_nanosleep(CLOCK_MONOTONIC, 0, &left, &left) == EINTR) {
    }
}

ssize_t ReadRequest(int nFd, void* pBuffer, size_t nSize, void*)
{
    const ssize_t nGot = read(nFd, pBuffer, nSize);
    // A failed or too short read holds no whole header to count and is passed on unchanged.
    if (nGot >= static_cast<ssize_t>(sizeof(fuse_in_header))) {
        const auto* pHeader = static_cast<const fuse_in_header*>(pBuffer);
        g_pMeter->Received(pHeader->opcode, pHeader->unique, WantsAnswer(pHeader->opcode));
    }
    return nGot;
}

// Answers start with their header in the first part; notifications, which
// answer nothing, carry 0 as their request's number.
ssize_t WriteAnswer(int nFd, iovec* pParts, int nParts, void*)
{
    uint64_t nUnique = 0;
    if (nParts > 0 && pParts[0].iov_len >= sizeof(fuse_out_header))
        nUnique = static_cast<const fuse_out_header*>(pParts[0].iov_base)->unique;
    // The request still counts as in flight during this wait, because Answered comes after the
    // write.
    if (nUnique != 0 && g_nLatency.count() > 0)
        Wait(g_nLatency);
    const ssize_t nWritten = writev(nFd, pParts, nParts);
    // Kept across Answered, which may change errno, so that a failed writev is reported with its
    // own error.
    const int nError = errno;
    if (nUnique != 0)
        g_pMeter->Answered(nUnique);
    errno = nError;
    return nWritten;
}

} // namespace

bool AttachMeteredWire(fuse_session* pSession, CRequestMeter& meter, std::chrono::microseconds nLatency)
{
    g_pMeter = &meter;
    g_nLatency = nLatency;
    static const fuse_custom_io wire{WriteAnswer, ReadRequest, nullptr, nullptr};
    const int nResult = fuse_session_custom_io(pSession, &wire, fuse_session_fd(pSession));
    if (nResult != 0)
        errno = -nResult;
    return nResult == 0;
}
