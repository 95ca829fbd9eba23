#pragma once

#include <algorithm>
#include <chrono>

// Says when the result list may take in its queued lines again. Every
// insertion makes the view lay out all its rows anew, so at a hundred
// thousand lines a refresh each frame would cost more than the walk that
// makes them. The wait after a refresh grows with what the refresh cost,
// keeping the list's share of a run's time bounded: a small list still
// refreshes every frame, a huge one a few times a second.
class CListRefreshPacer
{
public:
    using Clock = std::chrono::steady_clock;

    bool IsDue() const { return Clock::now() >= m_nextRefresh; }

    // A refresh begun at start (taking the lines in, laying out, painting)
    // has just ended.
    void Refreshed(Clock::time_point start)
    {
        const Clock::duration spent = Clock::now() - start;
        m_nextRefresh = start + std::clamp<Clock::duration>(spent * kWaitPerCost, kFrame, kLongestWait);
    }

    // The list was emptied: its next lines are cheap to show again.
    void Reset() { m_nextRefresh = {}; }

private:
    static constexpr int kWaitPerCost = 6;
    static constexpr Clock::duration kFrame = std::chrono::milliseconds(16);
    // Also bounds the wait after a turn that a modal box made long.
    static constexpr Clock::duration kLongestWait = std::chrono::milliseconds(250);

    Clock::time_point m_nextRefresh{};
};
