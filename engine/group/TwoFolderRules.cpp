#include "CGroupingPhase.h"
#include "OnlyIn2Proof.h"

#include "ResourceExhausted.h"
#include "Texts.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <unordered_set>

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
    m_host.AddGroupLine(OnlyIn2LineText(m_state.m_onlyIn2Proof, m_state.m_onlyIn2.GetCount()), CRunState::kOnlyIn2Tag,
                        m_state.m_onlyIn2, m_state.m_groups.FoldersPtr());
}
