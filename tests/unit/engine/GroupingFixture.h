#pragma once

#include "CNamedEvent.h"
#include "CRecordingHost.h"
#include "CRunState.h"
#include "CTempTree.h"
#include "CancelSignal.h"

#include <chrono>

#include <string>
#include <vector>

// A work list built by hand over files in a temp folder, in the order the
// test gives, for the grouping phase to consume.
class CGroupingFixture
{
public:
    CGroupingFixture();

    // Writes the file and appends its record (size taken from the bytes).
    void AddFile(const std::string& strPath, std::string_view bytes);
    // Appends a record only; the file may be anything or nothing.
    void AddRecord(const std::string& strPath, uint64_t nSize);

    // Groups the work list; the status a run then ends with ("調査完了", or
    // "調査中止" after a cancel).
    CString Group();

    // Long by default, so a test sees exactly the statuses of each
    // reference's turn; a test of the countdown between them shortens it.
    std::chrono::milliseconds m_countdownInterval{std::chrono::hours(1)};
    // One thread, so that a test sees exactly the countdown of each turn; a
    // second thread settles later classes early. Tests of two threads say so.
    bool m_bSecondThread = false;

    // Members of each group in use and the work list, as "sub/name" paths.
    std::vector<std::vector<std::string>> Groups() const;
    std::vector<std::string> WorkList() const;

    CTempTree m_tree;
    CRunState m_state;
    CRecordingHost m_host;
    CNamedEvent m_event{kCancelEventName};
    CCancelSignal m_cancel{m_event};
};

std::vector<std::string> RelativePaths(const CFolderTable& folders, const CEntryList<FileEntry>& entries);
