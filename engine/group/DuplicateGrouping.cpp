#include "DuplicateGrouping.h"

#include "CGroupingPhase.h"
#include "CancelSignal.h"
#include "GroupLine.h"
#include "ResourceExhausted.h"

#include <algorithm>
#include <cerrno>
#include <numeric>

namespace {

void AddToGroup(CEntryList<FileEntry>& group, const FileEntry& record)
{
    if (!group.AddTail(record))
        throw CResourceExhausted(ENOMEM);
}

} // namespace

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
    if (m_bSecondThread && !m_classOrder.empty())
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
        const int nJoined = GroupReference(nPos);
        nLeft -= nJoined + 1;
        // Members of identical sets leave the count as their group is
        // listed: a long list of groups moves it too.
        if (m_setOf[static_cast<size_t>(nPos)] != kNoSet) {
            m_nOpen -= nJoined + 1;
            ShowRemainingIfDue();
        }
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
    m_host.AddGroupLine(GroupLineOf(group), static_cast<uint32_t>(g), group, m_state.m_groups.FoldersPtr());
    m_state.m_nGroupCount = g + 1;
    return nMoved;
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

bool GroupDuplicates(IRunHost& host, CCancelSignal& cancel, CRunState& state, bool bSecondThread,
                     CDeviceTable& devices, std::chrono::milliseconds countdownInterval)
{
    CGroupingPhase phase(host, cancel, state, bSecondThread, devices, countdownInterval);
    return phase.Run();
}

bool GroupDuplicates(IRunHost& host, CCancelSignal& cancel, CRunState& state, bool bSecondThread,
                     std::chrono::milliseconds countdownInterval)
{
    CDeviceTable devices;
    return GroupDuplicates(host, cancel, state, bSecondThread, devices, countdownInterval);
}
