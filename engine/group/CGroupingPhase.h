#pragma once

#include "CEntryList.h"
#include "CParallelRefiner.h"
#include "CRunState.h"
#include "CSkippedEntries.h"
#include "CancelSignal.h"
#include "ContentRefiner.h"
#include "DispatchTimer.h"
#include "FileEntry.h"
#include "IRunHost.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The grouping phase of a run, in four files: the walk through the work
// list and the groups (DuplicateGrouping.cpp), the reading of size classes
// here and on the second thread (SizeClassReading.cpp), the countdown
// (GroupingProgress.cpp) and the rules of a run over two folders
// (TwoFolderRules.cpp).

inline constexpr int32_t kNoSet = -1;

// Walks the work list in order, as references come up, while the records
// that leave it are dropped from its head as soon as they are behind the
// current reference, so the list shrinks as the phase goes on.
class CGroupingPhase
{
public:
    CGroupingPhase(IRunHost& host, CCancelSignal& cancel, CRunState& state, bool bSecondThread, CDeviceTable& devices,
                   std::chrono::milliseconds countdownInterval)
        : m_host(host),
          m_cancel(cancel),
          m_state(state),
          m_bSecondThread(bSecondThread),
          m_devices(devices),
          m_bTwoFolders(state.m_pFolders->HasSecondRoot()),
          m_refiner(cancel, m_dispatch, *state.m_pFolders, devices, m_refinerSkipped),
          m_countdownInterval(countdownInterval)
    {
        m_refinerSkipped.SetListener([this](const SkippedEntry& entry) {
            NoteSkipped(entry.strPath);
            m_state.m_skipped.Add(entry.strPath, entry.nError);
        });
        m_refiner.SetSettledCallback([this](size_t nMembers) { OnSettled(nMembers); });
        // Inside a long read only news is worth showing.
        m_dispatch.SetTick([this] { ShowRemainingIfDue(true); });
    }

    bool Run();

private:
    void IndexSizeClasses();
    const FileEntry& Record(int32_t nPos) const { return *m_state.m_entries.GetAt(nPos - m_nDropped); }
    bool IsVerdictOpen(int32_t nPos) const;
    bool RefineClassOf(int32_t nPos);
    bool RefineClassHere(int32_t nStart);
    bool CollectClass(int32_t nStart);
    void StartSecondThread();
    void QueueAhead();
    std::vector<CContentRefiner::Candidate> CandidatesOf(int32_t nStart) const;
    void StoreSets(const CIdenticalSets& sets, size_t nFirstSet);
    void OnSettled(size_t nMembers);
    void ShowRemainingIfDue(bool bOnlyIfChanged = false);
    void ShowRemaining(bool bOnlyIfChanged = false);
    int ClassReadPercent();
    int GroupReference(int32_t nPos);
    FileId IdOf(const CIdenticalSets::Member& member) const;
    void DropHandledHead();
    void CompactWorkList();

    // A two-folder run. Folder 1's records come first in the work list.
    int SideOf(int32_t nPos) const { return nPos < m_nFirstOfSide2 ? 1 : 2; }
    void FindFirstOfSide2();
    bool HasBothSides(size_t nStart, size_t nEnd) const;
    void NoteSkipped(const CString& strPath);
    void MarkUnproven(int32_t nStart);
    bool IsOnlyIn2(int32_t nPos) const;
    void KeepIfOnlyIn2(int32_t nPos);
    void ListOnlyIn2();

    IRunHost& m_host;
    CCancelSignal& m_cancel;
    CRunState& m_state;
    bool m_bSecondThread;  // a second thread may sort the classes coming up
    CDeviceTable& m_devices;
    CDispatchTimer m_dispatch;
    // Groups need a member in each folder; files of folder 2 with no copy
    // in folder 1 are listed.
    bool m_bTwoFolders;
    // What the refiner could not read goes to the run's list, and, in a
    // two-folder run, to the class's: such a file is never listed as
    // having no copy, nor is one whose copy may be among them.
    CSkippedEntries m_refinerSkipped;
    std::vector<std::string> m_classSkipped;
    std::vector<bool> m_unproven;        // per position: not shown to have no copy in folder 1
    int32_t m_nFirstOfSide2 = 0;
    // Records of folder 2 that have no copy in folder 1, kept as they leave
    // the work list; they become the run's list once every one is known.
    CEntryList<FileEntry> m_onlyIn2;
    CContentRefiner m_refiner;
    std::chrono::milliseconds m_countdownInterval;
    std::chrono::steady_clock::time_point m_lastCountdown{};
    // The size class being read, while one is: how far it has come shows
    // once its reading has taken longer than a countdown step.
    struct ClassRead
    {
        std::chrono::steady_clock::time_point start;
        uint64_t nMostWork = 0;              // the work it could take, read whole
        const ClassWork* pWork = nullptr;    // counted by the thread that sorts it
        int nPercentShown = 0;
    };
    std::optional<ClassRead> m_classRead;
    ClassWork m_workHere;                    // of a class sorted on the run's thread alone
    CString m_strLastStatus;

    int32_t m_nTotal = 0;
    int32_t m_nDropped = 0;             // records already removed from the head
    std::atomic<int32_t> m_nOpen{0};    // records not yet settled (matching nothing, or listed in a group)
    std::vector<int32_t> m_bySize;      // positions ordered by size, then position
    std::vector<int32_t> m_classStart;  // per position: start of its size class in m_bySize, or kNoSet
    std::vector<int32_t> m_classOrder;  // class starts, in the order their first records come up
    size_t m_nNextToQueue = 0;          // in m_classOrder: the next class for the second thread
    std::unique_ptr<CParallelRefiner> m_pAhead; // null when the run reads on its own thread only
    std::vector<int32_t> m_setOf;       // per position: its identical set, or kNoSet
    std::vector<bool> m_handled;        // per position: left the work list
    CIdenticalSets m_sets;
};
