#pragma once

#include "CString.h"

#include <atomic>
#include <cstdint>

// A manual-reset event shared by every process of this user that opens the
// same name: a one-word flag in a 0600 file of the user's private runtime
// folder, mapped into memory. Raise, reset and poll are single atomic
// operations; a poll never waits.
//
// When the event cannot be opened (no private folder), polls report "not
// raised" and raising fails, so a run is never stopped by mistake.
class CNamedEvent
{
public:
    explicit CNamedEvent(const char* pszName);
    ~CNamedEvent();
    CNamedEvent(const CNamedEvent&) = delete;
    CNamedEvent& operator=(const CNamedEvent&) = delete;

    bool IsValid() const { return m_pFlag != nullptr; }
    bool Raise();
    void Reset();
    bool IsRaised() const;

private:
    std::atomic<uint32_t>* m_pFlag = nullptr;
};

inline constexpr const char* kCancelEventName = "Orvane_Pairwick_Cancel";
