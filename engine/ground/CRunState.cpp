#include "CRunState.h"

CEntryList<FileEntry>& CGroupTable::operator[](int nIndex)
{
    while (static_cast<int>(m_groups.size()) <= nIndex)
        m_groups.emplace_back();
    return m_groups[static_cast<size_t>(nIndex)];
}

const CEntryList<FileEntry>* CGroupTable::Find(int nIndex) const
{
    if (nIndex < 0 || nIndex >= static_cast<int>(m_groups.size()))
        return nullptr;
    return &m_groups[static_cast<size_t>(nIndex)];
}

void CGroupTable::Reset(FolderTablePtr pFolders)
{
    m_groups.clear();
    m_pFolders = std::move(pFolders);
}

const CEntryList<FileEntry>* CRunState::FindGroupForTag(uint32_t nTag) const
{
    if (m_bGroupLinesShown && nTag == kOnlyIn2Tag)
        return m_onlyIn2.GetCount() > 0 ? &m_onlyIn2 : nullptr;
    if (!m_bGroupLinesShown || nTag >= static_cast<uint32_t>(m_nGroupCount))
        return nullptr;
    const CEntryList<FileEntry>* pGroup = m_groups.Find(static_cast<int>(nTag));
    return pGroup && pGroup->GetCount() > 0 ? pGroup : nullptr;
}
