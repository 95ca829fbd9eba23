#pragma once

#include "CSkippedEntries.h"
#include "IRunHost.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

// The host as a run on a thread of its own sees it: every call passes on
// to the real host until the gate is closed, and after that goes nowhere.
// A run left behind in a stuck request thus never reaches a host that has
// moved on (or gone). Closing waits for a call in progress, so once Close
// returns, no call of the run is being made or will be.
//
// It also keeps what the host was handed that outlives the run: the lists
// behind group lines, so that whoever stops waiting for the run can still
// show what it had finished.
class CGatedHost : public IRunHost
{
public:
    struct HandedList
    {
        uint32_t nTag = 0;
        const CEntryList<FileEntry>* pList = nullptr;
    };

    explicit CGatedHost(IRunHost& host) : m_host(host) {}

    // The run's skipped entries reach the listener through the gate too.
    CSkippedEntries::Listener GatedListener(CSkippedEntries::Listener listener);

    // Closes the gate. The lists handed over until then, in the order they
    // were, and the folder table their names are in.
    void Close();
    const std::vector<HandedList>& Handed() const { return m_handed; }
    const FolderTablePtr& HandedFolders() const { return m_pFolders; }
    // The skipped entries that reached the listener, counted as the run does.
    CSkippedEntries TakePassedSkips() { return std::move(m_passedSkips); }
    // Messages that reached the host since the run was told to stop.
    int MessagesSinceStop() const { return m_nMessagesSinceStop; }
    void NoteStopAsked();
    // A call is being made: the run is busy with its host (a message box
    // waits for the user), not stuck.
    bool IsCalling() const { return m_bCalling.load(std::memory_order_relaxed); }
    // Wait cursors the run began and had not ended when the gate closed.
    int OpenWaitCursors() const { return m_nWaitCursors; }

    void ClearResultList() override;
    void AddResultLine(const CString& strText, uint32_t nTag) override;
    void AddGroupLine(const CString& strText, uint32_t nTag, const CEntryList<FileEntry>& group,
                      const FolderTablePtr& pFolders) override;
    void SetStatusText(const CString& strText) override;
    void EnableRemoveCommand() override;
    void ShowMessage(const CString& strText, const CString& strCaption, MessageIcon icon) override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;

private:
    // Makes the call on the real host while the gate is open.
    template <typename Call>
    void Pass(Call call);

    IRunHost& m_host;
    std::mutex m_mutex;
    bool m_bClosed = false;
    std::atomic<bool> m_bCalling{false};
    bool m_bStopAsked = false;
    int m_nMessagesSinceStop = 0;
    int m_nWaitCursors = 0;
    std::vector<HandedList> m_handed;
    FolderTablePtr m_pFolders;
    CSkippedEntries m_passedSkips;
};
