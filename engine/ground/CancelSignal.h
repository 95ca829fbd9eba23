#pragma once

#include "CNamedEvent.h"
#include "IRunHost.h"

#include <atomic>

// What can stop a run, polled between steps:
// - in the window, the named cancel event shared by every instance (a second
//   start raises it); a run clears it when it starts and when it reports it;
// - in the console, a flag of this process alone, set when the process is
//   asked to end (SIGINT, SIGTERM); nothing ever clears it, so a request
//   made before the run got going stops it too;
// - either way, the host going away, which stops only its own run and quietly.
class CCancelSignal
{
public:
    explicit CCancelSignal(CNamedEvent& event) : m_pEvent(&event) {}
    explicit CCancelSignal(const std::atomic<bool>& bRequested) : m_pRequested(&bRequested) {}

    // Never waits.
    bool IsRaised() const
    {
        return IsAbandoned() || (m_pEvent ? m_pEvent->IsRaised() : m_pRequested->load(std::memory_order_relaxed));
    }
    // Clears the named event; a request to end the process stays.
    void Reset()
    {
        if (m_pEvent)
            m_pEvent->Reset();
    }

    // The host is closing: stop the run at its next check, with no message.
    // The window's thread says so while the run's thread checks.
    void Abandon() { m_bAbandoned.store(true, std::memory_order_relaxed); }
    bool IsAbandoned() const { return m_bAbandoned.load(std::memory_order_relaxed); }

private:
    CNamedEvent* m_pEvent = nullptr;
    const std::atomic<bool>* m_pRequested = nullptr;
    std::atomic<bool> m_bAbandoned{false};
};

inline bool PollCancel(const CCancelSignal& cancel)
{
    return cancel.IsRaised();
}

// Clears the signal and tells the user the run was stopped (unless the host
// is closing, when nobody is there to read it).
void ReportCancel(IRunHost& host, CCancelSignal& cancel);
