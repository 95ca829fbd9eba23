#pragma once

#include "IRunHost.h"

#include <chrono>

// Hands the window its waiting messages often enough to keep it painting and
// answering clicks, but not on every one of many thousands of small steps.
class CDispatchTimer
{
public:
    explicit CDispatchTimer(IRunHost& host) : m_host(host) {}

    void DispatchIfDue()
    {
        const auto now = std::chrono::steady_clock::now();
        if (now - m_lastDispatch < kInterval)
            return;
        m_lastDispatch = now;
        m_host.DispatchWaitingMessages();
    }

private:
    static constexpr std::chrono::milliseconds kInterval{10};
    IRunHost& m_host;
    std::chrono::steady_clock::time_point m_lastDispatch{};
};
