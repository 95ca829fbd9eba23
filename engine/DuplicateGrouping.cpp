#include "DuplicateGrouping.h"

#include "CancelSignal.h"
#include "ContentRefiner.h"
#include "DispatchTimer.h"
#include "Texts.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace {

constexpr int32_t kNoSet = -1;

// Walks the work list in order, as references come up, while the records
// that leave it are dropped from its head as soon as they are behind the
// current reference, so the list shrinks as the phase goes on.
class CGroupingPhase
{
public:
    CGroupingPhase(IRunHost& host, CCancelSignal& cancel, CRunState& state)
        : m_host(host), m_cancel(cancel), m_state(state), m_dispatch(host), m_refiner(cancel, m_dispatch)
    {
    }

    bool Run();

private:
    void IndexSizeClasses();
    const FileEntry& Record(int32_t nPos) const { return *m_state.m_entries.GetAt(nPos - m_nDropped); }
    bool RefineClassOf(int32_t nPos);
    int GroupReference(int32_t nPos);
    void DropHandledHead();
    void CompactWorkList();

    IRunHost& m_host;
    CCancelSignal& m_cancel;
    CRunState& m_state;
    CDispatchTimer m_dispatch;
    CContentRefiner m_refiner;

    int32_t m_nTotal = 0;
    int32_t m_nDropped = 0;             // records already removed from the head
    std::vector<int32_t> m_bySize;      // positions ordered by size, then position
    std::vector<int32_t> m_classStart;  // per position: start of its size class in m_bySize, or kNoSet
    std::vector<int32_t> m_setOf;       // per position: its identical set, or kNoSet
    std::vector<bool> m_handled;        // per position: left the work list
    std::vector<IdenticalSet> m_sets;
};

bool CGroupingPhase::Run()
{
    m_nTotal = m_state.m_entries.GetCount();
    IndexSizeClasses();
    m_setOf.assign(static_cast<size_t>(m_nTotal), kNoSet);
    m_handled.assign(static_cast<size_t>(m_nTotal), false);

    struct CompactOnExit
    {
        CGroupingPhase& phase;
        ~CompactOnExit() { phase.CompactWorkList(); }
    } compact{*this};

    int32_t nLeft = m_nTotal;
    for (int32_t nPos = 0;; ++nPos) {
        if (nLeft <= 1) {
            m_host.EnableRemoveCommand();
            return true;
        }
        while (m_handled[static_cast<size_t>(nPos)])
            ++nPos;
        m_host.SetStatusText(CString::Formatted(texts::kStatusRemaining, nLeft));
        m_host.RepaintStatus();

        if (!RefineClassOf(nPos)) {
            ReportCancel(m_host, m_cancel);
            return false;
        }
        nLeft -= GroupReference(nPos) + 1;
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
    // Sizes are gathered once, so the sort never reaches into the records.
    std::vector<std::pair<uint64_t, int32_t>> sizes(static_cast<size_t>(m_nTotal));
    for (int32_t nPos = 0; nPos < m_nTotal; ++nPos)
        sizes[static_cast<size_t>(nPos)] = {Record(nPos).nSize, nPos};
    std::sort(sizes.begin(), sizes.end());

    m_bySize.resize(sizes.size());
    m_classStart.assign(sizes.size(), kNoSet);
    for (size_t nStart = 0; nStart < sizes.size();) {
        size_t nEnd = nStart + 1;
        while (nEnd < sizes.size() && sizes[nEnd].first == sizes[nStart].first)
            ++nEnd;
        for (size_t i = nStart; i < nEnd; ++i) {
            m_bySize[i] = sizes[i].second;
            if (nEnd - nStart >= 2)
                m_classStart[static_cast<size_t>(sizes[i].second)] = static_cast<int32_t>(nStart);
        }
        nStart = nEnd;
    }
}

// The first record of a size class to come up as reference sorts the whole
// class by contents; later references of that class find their set ready.
// False when a cancel arrived while the class was being read.
bool CGroupingPhase::RefineClassOf(int32_t nPos)
{
    const int32_t nStart = m_classStart[static_cast<size_t>(nPos)];
    if (nStart == kNoSet || m_bySize[static_cast<size_t>(nStart)] != nPos)
        return true;
    std::vector<CContentRefiner::Candidate> candidates;
    for (size_t i = static_cast<size_t>(nStart);
         i < m_bySize.size() && m_classStart[static_cast<size_t>(m_bySize[i])] == nStart; ++i)
    {
        const FileEntry& record = Record(m_bySize[i]);
        CString strPath = GetFullPath(m_state.m_strFolder, record);
        const auto nNameAt = static_cast<uint32_t>(strPath.GetLength() - std::strlen(record.szName));
        candidates.push_back({m_bySize[i], std::move(strPath), nNameAt});
    }

    const size_t nFirstSet = m_sets.size();
    if (!m_refiner.Refine(std::move(candidates), Record(nPos).nSize, m_sets))
        return false;
    for (size_t nSet = nFirstSet; nSet < m_sets.size(); ++nSet)
        for (int32_t nMember : m_sets[nSet].positions)
            m_setOf[static_cast<size_t>(nMember)] = static_cast<int32_t>(nSet);
    return true;
}

// Moves the reference and every later identical record that is another file
// into the next group, and writes the group's line. Returns how many
// records joined the reference.
int CGroupingPhase::GroupReference(int32_t nPos)
{
    const int32_t nSet = m_setOf[static_cast<size_t>(nPos)];
    if (nSet == kNoSet)
        return 0;
    const IdenticalSet& set = m_sets[static_cast<size_t>(nSet)];
    const auto itRef = std::find(set.positions.begin(), set.positions.end(), nPos);
    const FileId refId = set.ids[static_cast<size_t>(itRef - set.positions.begin())];

    std::vector<int32_t> matches;
    for (auto it = itRef + 1; it != set.positions.end(); ++it) {
        const FileId& id = set.ids[static_cast<size_t>(it - set.positions.begin())];
        if (!m_handled[static_cast<size_t>(*it)] && !(id == refId))
            matches.push_back(*it);
    }
    if (matches.empty())
        return 0;

    const int g = m_state.m_nGroupCount;
    CEntryList<FileEntry>& group = m_state.m_groups[g];
    group.Reserve(static_cast<int>(matches.size()) + 1);
    group.AddTail(Record(nPos));
    for (int32_t nMatch : matches) {
        group.AddTail(Record(nMatch));
        m_handled[static_cast<size_t>(nMatch)] = true;
        m_dispatch.DispatchIfDue();
    }
    const int nMoved = static_cast<int>(matches.size());
    m_host.AddResultLine(CString::Formatted(texts::kGroupLine, group.GetCount(), Record(nPos).szName),
                         static_cast<uint32_t>(g));
    m_host.RepaintResultList();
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

} // namespace

bool GroupDuplicates(IRunHost& host, CCancelSignal& cancel, CRunState& state)
{
    CGroupingPhase phase(host, cancel, state);
    return phase.Run();
}
