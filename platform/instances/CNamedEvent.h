#pragma once

#include "CString.h"
#include "FileId.h"

#include <chrono>
#include <cstdint>
#include <mutex>

// A manual-reset event shared by every process of this user that opens the
// same name: one byte in a 0600 file of the user's private runtime folder.
// Raise, reset and poll each read or write that byte with one call, which is
// atomic; a poll never waits. A system call costs far more than a step of a
// run, so a poll reads the byte at most once a millisecond and otherwise
// answers what it read last; a raise or reset made in this process is seen
// by the next poll of every event object at once.
//
// Nothing done to the file can crash a process that has it open: a poll
// reads the byte with a call that simply finds nothing in a truncated file.
// A file that was removed or replaced is noticed by the next raise or reset
// at once, and by polls within a fraction of a second; the name then gets a
// fresh file.
//
// When the event cannot be opened (no private folder), polls report "not
// raised" and raising fails, so a run is never stopped by mistake.
//
// One object may be polled from two threads at once (a run's and the
// window's, which shows a cancel at once).
class CNamedEvent
{
public:
    explicit CNamedEvent(const char* pszName);
    ~CNamedEvent();
    CNamedEvent(const CNamedEvent&) = delete;
    CNamedEvent& operator=(const CNamedEvent&) = delete;

    bool IsValid() const
    {
        const std::lock_guard lock(m_mutex);
        return m_nFd >= 0;
    }
    bool Raise();
    void Reset();
    bool IsRaised() const;

private:
    bool Write(char chValue);
    void Follow(int nFd) const;
    void LookAgainIfDue(std::chrono::steady_clock::time_point now) const;

    CString m_strName;
    int m_nFolderFd = -1;
    mutable std::mutex m_mutex;  // the file followed and the last poll's answer
    // The file polls read, and when the name was last checked to name it.
    mutable int m_nFd = -1;
    mutable FileId m_id;
    mutable std::chrono::steady_clock::time_point m_lastLook;
    // What the last poll read, when, and how many raises and resets this
    // process had made by then.
    mutable bool m_bLastRead = false;
    mutable bool m_bReadOnce = false;
    mutable std::chrono::steady_clock::time_point m_lastRead;
    mutable uint64_t m_nChangesSeen = 0;
};

inline constexpr const char* kCancelEventName = "Orvane_Pairwick_Cancel";
