#pragma once

#include <algorithm>
#include <chrono>

// Says when the result list may take in its queued lines again. Every
// insertion makes the view lay out all its rows anew and paint every row it
// shows (shaping each text again), so at a hundred thousand lines a refresh
// each frame would cost more than the walk that makes them, and even a small
// list repainted every frame costs a run a tenth of its time. A list that
// grows while it is read needs no more than some twenty refreshes a second;
// the wait after a refresh also grows with what the refresh cost, keeping the
// list's share of a run's time bounded: a huge list refreshes a few times a
// second. The status and the window's events are not paced by this.
class CListRefreshPacer
{
public:
    using Clock = std::chrono::steady_clock;

    bool IsDue() const { return Clock::now() >= m_nextRefresh; }

    // A refresh begun at start (taking the lines in, and the window's turn
    // that lays them out) has just ended.
    void Refreshed(Clock::time_point start)
    {
        const Clock::duration spent = Clock::now() - start;
        m_nextRefresh = start + std::clamp<Clock::duration>(spent * kWaitPerCost, kShortestWait, kLongestWait);
    }

    // The list was emptied: its next lines are cheap to show again.
    void Reset() { m_nextRefresh = {}; }

private:
    static constexpr int kWaitPerCost = 6;
    static constexpr Clock::duration kShortestWait = std::chrono::milliseconds(50);
    // Also bounds the wait after a turn that a modal box made long.
    static constexpr Clock::duration kLongestWait = std::chrono::milliseconds(250);

    Clock::time_point m_nextRefresh{};
};
