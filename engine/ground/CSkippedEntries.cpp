#include "CSkippedEntries.h"

void CSkippedEntries::Add(CString strPath, int nError)
{
    ++m_nCount;
    SkippedEntry entry{std::move(strPath), nError};
    if (m_listener)
        m_listener(entry);
    if (m_first.size() < kKept)
        m_first.push_back(std::move(entry));
}

void CSkippedEntries::Clear()
{
    m_first.clear();
    m_nCount = 0;
}
