#include "CGroupingPhase.h"

#include "ResourceExhausted.h"

#include <system_error>

namespace {

// Members of the classes handed to the second thread ahead of the run:
// enough to keep it busy while the run reads a class, few enough that
// their names cost nothing.
constexpr size_t kMembersAhead = 4096;

} // namespace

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
    m_classRead = ClassRead{std::chrono::steady_clock::now(), ClassWork::MostFor(nMembers, Record(nPos).nSize)};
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
    m_workHere.Reset();
    m_classRead->pWork = &m_workHere;
    if (!m_refiner.Refine(CandidatesOf(nStart), Record(m_bySize[static_cast<size_t>(nStart)]).nSize, m_sets,
                          &m_workHere))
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
    m_classRead->pWork = &m_pAhead->NextWork();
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
            m_cancel, m_dispatch, *m_state.m_pFolders, m_devices, [this](size_t nMembers) { OnSettled(nMembers); },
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
