#pragma once

#include <functional>

// A second thread a loop over many files can hand part of its work to while
// that thread has nothing of its own to do.
class ISecondThread
{
public:
    virtual ~ISecondThread() = default;
    // Starts task there when that thread is idle; false when it is busy.
    virtual bool TryRun(std::function<void()> task) = 0;
    // Waits until the task TryRun started has ended.
    virtual void Wait() = 0;
};
