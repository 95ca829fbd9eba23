#include "DuplicateGrouping.h"

#include "CParallelRefiner.h"
#include "CancelSignal.h"
#include "ContentRefiner.h"
#include "DispatchTimer.h"
#include "GroupLine.h"
#include "ResourceExhausted.h"
#include "SystemCalls.h"
#include "Texts.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <numeric>
#include <optional>
#include <string>
#include <system_error>
#include <unordered_set>

namespace {

constexpr int32_t kNoSet = -1;
// A size class read for longer than this shows how far it has come.
constexpr std::chrono::milliseconds kLongClassRead{500};
// Members of the classes handed to the second thread ahead of the run:
// enough to keep it busy while the run reads a class, few enough that
// their names cost nothing.
constexpr size_t kMembersAhead = 4096;

void AddToGroup(CEntryList<FileEntry>& group, const FileEntry& record)
{
    if (!group.AddTail(record))
        throw CResourceExhausted(ENOMEM);
}

// Walks the work list in order, as references come up, while the records
// that leave it are dropped from its head as soon as they are behind the
// current reference, so the list shrinks as the phase goes on.
class CGroupingPhase
{
public:
    CGroupingPhase(IRunHost& host, CCancelSignal& cancel, CRunState& state,
                   std::chrono::milliseconds countdownInterval)
        : m_host(host),
          m_cancel(cancel),
          m_state(state),
          m_bTwoFolders(state.m_pFolders->HasSecondRoot()),
          m_refiner(cancel, m_dispatch, *state.m_pFolders, m_refinerSkipped),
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
        uint64_t nBytes = 0;          // all its members' sizes together
        uint64_t nBytesReadBefore = 0;
        int nPercentShown = 0;
    };
    std::optional<ClassRead> m_classRead;
    CString m_strLastStatus;

    int32_t m_nTotal = 0;
    int32_t m_nDropped = 0;             // records already removed from the head
    std::atomic<int32_t> m_nOpen{0};    // records whose verdict is still open
    std::vector<int32_t> m_bySize;      // positions ordered by size, then position
    std::vector<int32_t> m_classStart;  // per position: start of its size class in m_bySize, or kNoSet
    std::vector<int32_t> m_classOrder;  // class starts, in the order their first records come up
    size_t m_nNextToQueue = 0;          // in m_classOrder: the next class for the second thread
    std::unique_ptr<CParallelRefiner> m_pAhead; // null when the run reads on its own thread only
    std::vector<int32_t> m_setOf;       // per position: its identical set, or kNoSet
    std::vector<bool> m_handled;        // per position: left the work list
    CIdenticalSets m_sets;
};

bool CGroupingPhase::Run()
{
    m_nTotal = m_state.m_entries.GetCount();
    if (m_bTwoFolders)
        FindFirstOfSide2();
    IndexSizeClasses();
    m_setOf.assign(static_cast<size_t>(m_nTotal), kNoSet);
    m_handled.assign(static_cast<size_t>(m_nTotal), false);
    if (m_bTwoFolders)
        m_unproven.assign(static_cast<size_t>(m_nTotal), false);
    if (m_state.m_bSecondThread && !m_classOrder.empty())
        StartSecondThread();

    struct CompactOnExit
    {
        CGroupingPhase& phase;
        ~CompactOnExit() { phase.CompactWorkList(); }
    } compact{*this};

    int32_t nLeft = m_nTotal;
    m_nOpen = m_nTotal;
    for (int32_t nPos = 0;; ++nPos) {
        if (nLeft <= 1) {
            if (m_bTwoFolders)
                ListOnlyIn2();
            m_host.EnableRemoveCommand();
            return true;
        }
        while (m_handled[static_cast<size_t>(nPos)])
            ++nPos;
        // A reference whose class was read before has nothing left to tell.
        const bool bOpen = IsVerdictOpen(nPos);
        if (bOpen)
            ShowRemaining();

        if (!RefineClassOf(nPos)) {
            ReportCancel(m_host, m_cancel);
            return false;
        }
        if (m_classStart[static_cast<size_t>(nPos)] == kNoSet)
            --m_nOpen; // alone in its size: settled once it has come up
        nLeft -= GroupReference(nPos) + 1;
        if (m_bTwoFolders)
            KeepIfOnlyIn2(nPos);
        m_handled[static_cast<size_t>(nPos)] = true;
        DropHandledHead();

        if (PollCancel(m_cancel)) {
            ReportCancel(m_host, m_cancel);
            return false;
        }
    }
}

void CGroupingPhase::IndexSizeClasses()
{
    // Positions sorted by the sizes of their records, walk order within a
    // size; no copy of the sizes is made, since on a big tree that copy
    // would be a large part of the run's memory.
    m_bySize.resize(static_cast<size_t>(m_nTotal));
    std::iota(m_bySize.begin(), m_bySize.end(), 0);
    const auto sizeOf = [this](int32_t nPos) { return Record(nPos).nSize; };
    std::stable_sort(m_bySize.begin(), m_bySize.end(),
                     [&sizeOf](int32_t a, int32_t b) { return sizeOf(a) < sizeOf(b); });

    m_classStart.assign(m_bySize.size(), kNoSet);
    for (size_t nStart = 0; nStart < m_bySize.size();) {
        const uint64_t nSize = sizeOf(m_bySize[nStart]);
        size_t nEnd = nStart + 1;
        while (nEnd < m_bySize.size() && sizeOf(m_bySize[nEnd]) == nSize)
            ++nEnd;
        if (nEnd - nStart >= 2 && (!m_bTwoFolders || HasBothSides(nStart, nEnd))) {
            for (size_t i = nStart; i < nEnd; ++i)
                m_classStart[static_cast<size_t>(m_bySize[i])] = static_cast<int32_t>(nStart);
            m_classOrder.push_back(static_cast<int32_t>(nStart));
        }
        nStart = nEnd;
    }
    std::sort(m_classOrder.begin(), m_classOrder.end(), [this](int32_t a, int32_t b) {
        return m_bySize[static_cast<size_t>(a)] < m_bySize[static_cast<size_t>(b)];
    });
}

// Open until the run has come to it: a record alone in its size, or the
// first of a size class, whose turn reads the whole class.
bool CGroupingPhase::IsVerdictOpen(int32_t nPos) const
{
    const int32_t nStart = m_classStart[static_cast<size_t>(nPos)];
    return nStart == kNoSet || m_bySize[static_cast<size_t>(nStart)] == nPos;
}

void CGroupingPhase::OnSettled(size_t nMembers)
{
    m_nOpen -= static_cast<int32_t>(nMembers);
    ShowRemainingIfDue();
}

void CGroupingPhase::ShowRemainingIfDue(bool bOnlyIfChanged)
{
    if (std::chrono::steady_clock::now() - m_lastCountdown >= m_countdownInterval)
        ShowRemaining(bOnlyIfChanged);
}

void CGroupingPhase::ShowRemaining(bool bOnlyIfChanged)
{
    m_lastCountdown = std::chrono::steady_clock::now();
    const int nOpen = std::max(m_nOpen.load(), 0);
    const int nPercent = ClassReadPercent();
    CString strStatus = nPercent < 0 ? CString::Formatted(texts::kStatusRemaining, nOpen)
                                     : CString::Formatted(texts::kStatusRemainingPercent, nOpen, nPercent);
    if (bOnlyIfChanged && strStatus == m_strLastStatus)
        return;
    m_strLastStatus = strStatus;
    m_host.SetStatusText(m_strLastStatus);
}

// Bytes read since the class's reading began, over all the bytes it holds:
// a second thread reading ahead may add to it, and a class split early
// reads less, so it is held below 100 and never shown going back. -1 when
// no class has been reading for long.
int CGroupingPhase::ClassReadPercent()
{
    if (!m_classRead || m_classRead->nBytes == 0
        || std::chrono::steady_clock::now() - m_classRead->start < kLongClassRead)
        return -1;
    const uint64_t nRead = sys::BytesRead() - m_classRead->nBytesReadBefore;
    const int nPercent = static_cast<int>(std::min<uint64_t>(nRead / std::max<uint64_t>(m_classRead->nBytes / 100, 1), 99));
    m_classRead->nPercentShown = std::max(m_classRead->nPercentShown, nPercent);
    return m_classRead->nPercentShown;
}

// The first record of a size class to come up as reference sorts the whole
// class by contents; later references of that class find their set ready.
// False when a cancel arrived while the class was being read.
bool CGroupingPhase::RefineClassOf(int32_t nPos)
{
    const int32_t nStart = m_classStart[static_cast<size_t>(nPos)];
    if (nStart == kNoSet || m_bySize[static_cast<size_t>(nStart)] != nPos)
        return true;
    size_t nMembers = 0;
    for (size_t i = static_cast<size_t>(nStart);
         i < m_bySize.size() && m_classStart[static_cast<size_t>(m_bySize[i])] == nStart; ++i)
        ++nMembers;
    m_classRead = ClassRead{std::chrono::steady_clock::now(), nMembers * Record(nPos).nSize, sys::BytesRead(), 0};
    const bool bRead = m_pAhead ? CollectClass(nStart) : RefineClassHere(nStart);
    m_classRead.reset();
    return bRead;
}

std::vector<CContentRefiner::Candidate> CGroupingPhase::CandidatesOf(int32_t nStart) const
{
    size_t nEnd = static_cast<size_t>(nStart);
    while (nEnd < m_bySize.size() && m_classStart[static_cast<size_t>(m_bySize[nEnd])] == nStart)
        ++nEnd;
    std::vector<CContentRefiner::Candidate> candidates;
    candidates.reserve(nEnd - static_cast<size_t>(nStart));
    for (size_t i = static_cast<size_t>(nStart); i < nEnd; ++i) {
        const FileEntry& record = Record(m_bySize[i]);
        CContentRefiner::Candidate candidate{m_bySize[i], record.nFolder, record.pszName};
        m_state.m_pFolders->IdOf(record, candidate.listed);
        candidates.push_back(candidate);
    }
    return candidates;
}

bool CGroupingPhase::RefineClassHere(int32_t nStart)
{
    const size_t nFirstSet = m_sets.GetCount();
    if (!m_refiner.Refine(CandidatesOf(nStart), Record(m_bySize[static_cast<size_t>(nStart)]).nSize, m_sets))
        return false;
    StoreSets(m_sets, nFirstSet);
    MarkUnproven(nStart);
    return true;
}

// Classes are queued in the order their first records come up, so the
// result collected is always the class of the current reference.
bool CGroupingPhase::CollectClass(int32_t nStart)
{
    QueueAhead();
    const std::unique_ptr<CParallelRefiner::ClassResult> pResult = m_pAhead->CollectNext([this] {
        m_dispatch.DispatchIfDue();
        ShowRemainingIfDue();
    });
    if (!pResult)
        return false;
    if (pResult->error) {
        try {
            std::rethrow_exception(pResult->error);
        } catch (const CResourceExhausted&) {
            // Both threads together held more files than the system would
            // give: give back the second thread's and go on with one.
            m_pAhead.reset();
            return RefineClassHere(nStart);
        } catch (...) {
        }
    }
    // What the class could not open was met before anything it threw.
    for (SkippedEntry& entry : pResult->skipped) {
        NoteSkipped(entry.strPath);
        m_state.m_skipped.Add(std::move(entry.strPath), entry.nError);
    }
    if (pResult->error)
        std::rethrow_exception(pResult->error);
    const size_t nFirstSet = m_sets.GetCount();
    m_sets.Append(pResult->sets);
    StoreSets(m_sets, nFirstSet);
    MarkUnproven(nStart);
    return true;
}

// A thread the system will not give (too little memory for its stack, too
// many threads) leaves the run on its own thread, just slower.
void CGroupingPhase::StartSecondThread()
{
    try {
        m_pAhead = std::make_unique<CParallelRefiner>(
            m_cancel, m_dispatch, *m_state.m_pFolders, [this](size_t nMembers) { OnSettled(nMembers); },
            [this](size_t nMembers) { m_nOpen -= static_cast<int32_t>(nMembers); });
    } catch (const std::system_error&) {
        m_pAhead.reset();
    }
}

// Keeps the second thread supplied with the classes that come up next.
void CGroupingPhase::QueueAhead()
{
    while (m_nNextToQueue < m_classOrder.size()
           && (m_pAhead->IsEmpty() || m_pAhead->GetQueuedMembers() < kMembersAhead))
    {
        const int32_t nStart = m_classOrder[m_nNextToQueue++];
        m_pAhead->Queue(CandidatesOf(nStart), Record(m_bySize[static_cast<size_t>(nStart)]).nSize);
    }
}

void CGroupingPhase::StoreSets(const CIdenticalSets& sets, size_t nFirstSet)
{
    for (size_t nSet = nFirstSet; nSet < sets.GetCount(); ++nSet)
        for (const CIdenticalSets::Member& member : sets.MembersOf(nSet))
            m_setOf[static_cast<size_t>(member.nPos)] = static_cast<int32_t>(nSet);
}

// The file a set's member opened: the one its record names, when the walk
// saw which.
FileId CGroupingPhase::IdOf(const CIdenticalSets::Member& member) const
{
    if (member.nOwnId >= 0)
        return m_sets.OwnIdOf(member);
    FileId id;
    m_state.m_pFolders->IdOf(Record(member.nPos), id);
    return id;
}

// Moves the reference and every later identical record that is another file
// into the next group, and writes the group's line. Returns how many
// records joined the reference.
int CGroupingPhase::GroupReference(int32_t nPos)
{
    const int32_t nSet = m_setOf[static_cast<size_t>(nPos)];
    if (nSet == kNoSet)
        return 0;
    const std::span<const CIdenticalSets::Member> set = m_sets.MembersOf(static_cast<size_t>(nSet));
    const auto itRef = std::find_if(set.begin(), set.end(),
                                    [nPos](const CIdenticalSets::Member& member) { return member.nPos == nPos; });

    std::vector<int32_t> matches;
    for (auto it = itRef + 1; it != set.end(); ++it)
        if (!m_handled[static_cast<size_t>(it->nPos)] && !(IdOf(*it) == IdOf(*itRef)))
            matches.push_back(it->nPos);
    if (matches.empty())
        return 0;
    // Across two folders a group joins files of folder 1 to copies in
    // folder 2: folder 1's records come first in walk order, so such a
    // group's reference is in folder 1 and its last match in folder 2.
    if (m_bTwoFolders && (SideOf(nPos) != 1 || SideOf(matches.back()) != 2))
        return 0;

    const int g = m_state.m_nGroupCount;
    CEntryList<FileEntry>& group = m_state.m_groups[g];
    group.Reserve(static_cast<int>(matches.size()) + 1);
    AddToGroup(group, Record(nPos));
    for (int32_t nMatch : matches) {
        AddToGroup(group, Record(nMatch));
        m_handled[static_cast<size_t>(nMatch)] = true;
        m_dispatch.DispatchIfDue();
    }
    const int nMoved = static_cast<int>(matches.size());
    m_host.AddResultLine(GroupLineOf(group), static_cast<uint32_t>(g));
    m_state.m_nGroupCount = g + 1;
    return nMoved;
}

void CGroupingPhase::FindFirstOfSide2()
{
    m_nFirstOfSide2 = 0;
    while (m_nFirstOfSide2 < m_nTotal && m_state.m_pFolders->SideOf(Record(m_nFirstOfSide2)) == 1)
        ++m_nFirstOfSide2;
}

bool CGroupingPhase::HasBothSides(size_t nStart, size_t nEnd) const
{
    bool bSeen[2] = {false, false};
    for (size_t i = nStart; i < nEnd; ++i)
        bSeen[SideOf(m_bySize[i]) - 1] = true;
    return bSeen[0] && bSeen[1];
}

void CGroupingPhase::NoteSkipped(const CString& strPath)
{
    if (m_bTwoFolders)
        m_classSkipped.emplace_back(strPath.view());
}

// After a class was read: a file of folder 2 that could not be read is not
// shown to have no copy, and while a file of folder 1 could not be read,
// no file of folder 2 of that size is either.
void CGroupingPhase::MarkUnproven(int32_t nStart)
{
    if (m_classSkipped.empty())
        return;
    const std::unordered_set<std::string> skipped(m_classSkipped.begin(), m_classSkipped.end());
    m_classSkipped.clear();
    std::vector<int32_t> side2;
    bool bSide1Unread = false;
    for (size_t i = static_cast<size_t>(nStart);
         i < m_bySize.size() && m_classStart[static_cast<size_t>(m_bySize[i])] == nStart; ++i) {
        const int32_t nPos = m_bySize[i];
        const bool bUnread = skipped.count(std::string(m_state.m_pFolders->FullPathOf(Record(nPos)).view())) != 0;
        if (SideOf(nPos) == 2) {
            side2.push_back(nPos);
            if (bUnread)
                m_unproven[static_cast<size_t>(nPos)] = true;
        } else if (bUnread) {
            bSide1Unread = true;
        }
    }
    if (bSide1Unread)
        for (int32_t nPos : side2)
            m_unproven[static_cast<size_t>(nPos)] = true;
}

// A file of folder 2 that no group took: it has no copy in folder 1 unless
// its set holds a file of folder 1 anyway (the same file, a hard link).
bool CGroupingPhase::IsOnlyIn2(int32_t nPos) const
{
    if (SideOf(nPos) != 2 || m_unproven[static_cast<size_t>(nPos)])
        return false;
    const int32_t nSet = m_setOf[static_cast<size_t>(nPos)];
    if (nSet == kNoSet)
        return true;
    const auto set = m_sets.MembersOf(static_cast<size_t>(nSet));
    return std::none_of(set.begin(), set.end(),
                        [this](const CIdenticalSets::Member& member) { return SideOf(member.nPos) == 1; });
}

// A record's verdict is known by the time it comes up as a reference: its
// size class was read when the class's first record, one of folder 1, came
// up before it.
void CGroupingPhase::KeepIfOnlyIn2(int32_t nPos)
{
    if (IsOnlyIn2(nPos) && !m_onlyIn2.AddTail(Record(nPos)))
        throw CResourceExhausted(ENOMEM);
}

// The list and its line, once every record has been handled: the records
// that never came up are those the list would end with.
void CGroupingPhase::ListOnlyIn2()
{
    for (int32_t nPos = m_nDropped; nPos < m_nTotal; ++nPos)
        if (!m_handled[static_cast<size_t>(nPos)])
            KeepIfOnlyIn2(nPos);
    m_state.m_onlyIn2 = std::move(m_onlyIn2);
    if (m_state.m_onlyIn2Proof.IsWithheld())
        m_state.m_onlyIn2.RemoveAll();
    m_host.AddResultLine(OnlyIn2LineText(m_state.m_onlyIn2Proof, m_state.m_onlyIn2.GetCount()), CRunState::kOnlyIn2Tag);
}

void CGroupingPhase::DropHandledHead()
{
    while (m_nDropped < m_nTotal && m_handled[static_cast<size_t>(m_nDropped)]) {
        m_state.m_entries.RemoveHead();
        ++m_nDropped;
    }
}

void CGroupingPhase::CompactWorkList()
{
    m_state.m_entries.RemoveUnless(
        [this](int nPos, const FileEntry&) { return !m_handled[static_cast<size_t>(nPos + m_nDropped)]; });
}

} // namespace

bool GroupDuplicates(IRunHost& host, CCancelSignal& cancel, CRunState& state,
                     std::chrono::milliseconds countdownInterval)
{
    CGroupingPhase phase(host, cancel, state, countdownInterval);
    return phase.Run();
}
