#pragma once

#include <chrono>

// Says when a screen frame has passed since it last said so. A run asks for
// a repaint after every line and every step, by the hundred thousand; the
// screen can show only so many of them.
class CFramePacer
{
public:
    bool IsFrameDue()
    {
        const auto now = std::chrono::steady_clock::now();
        if (now - m_lastFrame < kFrame)
            return false;
        m_lastFrame = now;
        return true;
    }

private:
    static constexpr std::chrono::milliseconds kFrame{16};
    std::chrono::steady_clock::time_point m_lastFrame{};
};
