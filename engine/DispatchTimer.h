#pragma once

#include "IRunHost.h"

#include <chrono>
#include <functional>

// Hands the window its waiting messages often enough to keep it painting and
// answering clicks, but not on every one of many thousands of small steps.
class CDispatchTimer
{
public:
    explicit CDispatchTimer(IRunHost& host) : m_pHost(&host) {}
    // For work off the run's own thread, which has no window to serve.
    CDispatchTimer() = default;

    // Called with the dispatch, on the run's thread: lets progress that
    // only a long read would hold up be shown from inside it.
    void SetTick(std::function<void()> onTick) { m_onTick = std::move(onTick); }

    void DispatchIfDue()
    {
        if (!m_pHost)
            return;
        const auto now = std::chrono::steady_clock::now();
        if (now - m_lastDispatch < kInterval)
            return;
        m_lastDispatch = now;
        if (m_onTick)
            m_onTick();
        m_pHost->DispatchWaitingMessages();
    }

private:
    static constexpr std::chrono::milliseconds kInterval{10};
    IRunHost* m_pHost = nullptr;
    std::function<void()> m_onTick;
    std::chrono::steady_clock::time_point m_lastDispatch{};
};
