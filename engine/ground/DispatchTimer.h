#pragma once

#include <chrono>
#include <functional>

// How often a status that counts down (files found, records not yet
// settled) may change: often enough to show the run moving, seldom enough
// not to flood its host.
inline constexpr std::chrono::milliseconds kCountdownInterval{250};

// Paces a tick from inside long work on the run's thread: the work asks at
// every small step (a file read, a member added), and the tick runs at most
// once an interval, so progress that a long read would hold up still shows
// at a pace the host can take.
class CDispatchTimer
{
public:
    // Without a tick it does nothing: work off the run's thread has no
    // progress of its own to show.
    void SetTick(std::function<void()> onTick) { m_onTick = std::move(onTick); }

    void DispatchIfDue()
    {
        if (!m_onTick)
            return;
        const auto now = std::chrono::steady_clock::now();
        if (now - m_lastTick < kInterval)
            return;
        m_lastTick = now;
        m_onTick();
    }

private:
    static constexpr std::chrono::milliseconds kInterval{10};
    std::function<void()> m_onTick;
    std::chrono::steady_clock::time_point m_lastTick{};
};
