#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <unordered_set>

// What the kernel asked of the mount: the requests of each kind, and how
// many were in flight at once (received from the kernel and not yet
// answered), averaged over the time at least one was (time-weighted), so a
// reader that keeps many requests going shows it whatever the wall time.
class CRequestMeter
{
public:
    // nOpcode is the request's kind as the kernel numbers it; bAnswered is
    // false for the kinds the kernel wants no answer to (forgets, interrupts).
    void Received(uint32_t nOpcode, uint64_t nUnique, bool bAnswered);
    void Answered(uint64_t nUnique);

    // Counts by kind, the totals and the mean in flight, one "name value" a line.
    void Write(std::FILE* pOut);

private:
    using Clock = std::chrono::steady_clock;
    void AdvanceTo(Clock::time_point now);

    std::mutex m_lock;
    std::map<uint32_t, uint64_t> m_byKind;
    std::unordered_set<uint64_t> m_inFlight;
    size_t m_nMostInFlight = 0;
    Clock::time_point m_lastChange{};
    Clock::time_point m_first{};
    Clock::time_point m_last{};
    double m_dInFlightSeconds = 0;  // the integral of the number in flight over time
    double m_dBusySeconds = 0;      // time with at least one in flight
};
