#pragma once

#include "CNamedEvent.h"
#include "IRunHost.h"

// What can stop a run: the named cancel event shared by every instance (a
// second start raises it), or the window that hosts the run going away,
// which stops only its own run and quietly.
class CCancelSignal
{
public:
    explicit CCancelSignal(CNamedEvent& event) : m_event(event) {}

    // Never waits.
    bool IsRaised() const { return m_bAbandoned || m_event.IsRaised(); }
    void Reset() { m_event.Reset(); }

    // The host is closing: stop the run at its next check, with no message.
    void Abandon() { m_bAbandoned = true; }
    bool IsAbandoned() const { return m_bAbandoned; }

private:
    CNamedEvent& m_event;
    bool m_bAbandoned = false;
};

inline bool PollCancel(const CCancelSignal& cancel)
{
    return cancel.IsRaised();
}

// Clears the signal and tells the user the run was stopped (unless the host
// is closing, when nobody is there to read it).
void ReportCancel(IRunHost& host, CCancelSignal& cancel);
