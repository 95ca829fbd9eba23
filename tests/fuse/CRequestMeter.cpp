/*
 * Keeps counts and time-weighted sums of a mount's requests, fed by one call when a request
 * arrives and another when its answer has been written. Before the set of open requests changes,
 * AdvanceTo adds the stretch since the previous change to the running sums. Write divides one sum
 * by the other to get the mean. One lock guards this state, because requests may be handled on
 * several threads.
 */
#include "CRequestMeter.h"

#include <algorithm>
#include <linux/fuse.h>
#include <string>

namespace {

std::string KindName(uint32_t nOpcode)
{
    switch (nOpcode) {
    case FUSE_LOOKUP: return "LOOKUP";
    case FUSE_FORGET: return "FORGET";
    case FUSE_BATCH_FORGET: return "BATCH_FORGET";
    case FUSE_GETATTR: return "GETATTR";
    case FUSE_SETATTR: return "SETATTR";
    case FUSE_READLINK: return "READLINK";
    case FUSE_OPEN: return "OPEN";
    case FUSE_READ: return "READ";
    case FUSE_RELEASE: return "RELEASE";
    case FUSE_FLUSH: return "FLUSH";
    case FUSE_FSYNC: return "FSYNC";
    case FUSE_FSYNCDIR: return "FSYNCDIR";
    case FUSE_STATFS: return "STATFS";
    case FUSE_GETXATTR: return "GETXATTR";
    case FUSE_LISTXATTR: return "LISTXATTR";
    case FUSE_OPENDIR: return "OPENDIR";
    case FUSE_READDIR: return "READDIR";
    case FUSE_READDIRPLUS: return "READDIRPLUS";
    case FUSE_RELEASEDIR: return "RELEASEDIR";
    case FUSE_ACCESS: return "ACCESS";
    case FUSE_INTERRUPT: return "INTERRUPT";
    case FUSE_LSEEK: return "LSEEK";
    case FUSE_POLL: return "POLL";
    default: return "KIND_" + std::to_string(nOpcode);
    }
}

} // namespace

void CRequestMeter::Received(uint32_t nOpcode, uint64_t nUnique, bool bAnswered, uint32_t nReadSize)
{
    if (nOpcode == FUSE_INIT)
        return;  // the mount's own start, not a reader's work
    const auto now = Clock::now();
    std::lock_guard guard(m_lock);
    ++m_byKind[nOpcode];
    m_nReadBytes += nReadSize;
    // A default time point marks that no request has been counted yet.
    if (m_first == Clock::time_point{})
        m_first = now;
    m_last = now;
    // A request that gets no answer would never leave the set, so it is counted by kind but not as
    // in flight.
    if (!bAnswered)
        return;
    // Must come before the insert, since the stretch ending now had the old number in flight.
    AdvanceTo(now);
    m_inFlight.insert(nUnique);
    m_nMostInFlight = std::max(m_nMostInFlight, m_inFlight.size());
}

void CRequestMeter::Answered(uint64_t nUnique)
{
    const auto now = Clock::now();
    std::lock_guard guard(m_lock);
    if (m_inFlight.count(nUnique) == 0)
        return;  // an answer to nothing we counted (a notification, an interrupt)
    AdvanceTo(now);
    m_inFlight.erase(nUnique);
    m_last = now;
}

// The caller holds m_lock. One request open for 2 s and then two for 1 s give 1*2 + 2*1 = 4 in
// flight seconds over 3 busy seconds, a mean of 1.333. Idle time adds to neither sum, but
// m_lastChange still moves so that the next request is not charged for it.
void CRequestMeter::AdvanceTo(Clock::time_point now)
{
    if (!m_inFlight.empty()) {
        const double dSeconds = std::chrono::duration<double>(now - m_lastChange).count();
        m_dInFlightSeconds += dSeconds * static_cast<double>(m_inFlight.size());
        m_dBusySeconds += dSeconds;
    }
    m_lastChange = now;
}

void CRequestMeter::Write(std::FILE* pOut)
{
    std::lock_guard guard(m_lock);
    uint64_t nTotal = 0;
    for (const auto& [nOpcode, nCount] : m_byKind) {
        std::fprintf(pOut, "%s %llu\n", KindName(nOpcode).c_str(), static_cast<unsigned long long>(nCount));
        nTotal += nCount;
    }
    std::fprintf(pOut, "requests %llu\n", static_cast<unsigned long long>(nTotal));
    const auto reads = m_byKind.find(FUSE_READ);
    if (reads != m_byKind.end())
        std::fprintf(pOut, "mean_read_kib %.1f\n", static_cast<double>(m_nReadBytes) / 1024.0 / static_cast<double>(reads->second));
    std::fprintf(pOut, "busy_seconds %.4f\n", m_dBusySeconds);
    std::fprintf(pOut, "span_seconds %.4f\n", std::chrono::duration<double>(m_last - m_first).count());
    // With no busy time there is nothing to divide by, so the mean is given as 0.
    std::fprintf(pOut, "mean_in_flight %.3f\n", m_dBusySeconds > 0 ? m_dInFlightSeconds / m_dBusySeconds : 0.0);
    std::fprintf(pOut, "most_in_flight %zu\n", m_nMostInFlight);
    std::fflush(pOut);
}
