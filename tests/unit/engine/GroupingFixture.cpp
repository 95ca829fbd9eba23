/*
 * Builds a run's state by hand, runs the grouping phase on it and turns the result back into
 * relative paths that a test can compare. The constructor ties the state to one folder table,
 * records are appended against that table, and Group() gives the same table to the groups before
 * GroupDuplicates works on the state. Records go in before Group(); Groups() and WorkList() then
 * read what the state holds.
 */
#include "GroupingFixture.h"

#include "DuplicateGrouping.h"
#include "TestRecords.h"

#include <gtest/gtest.h>

CGroupingFixture::CGroupingFixture()
{
    m_state.m_strFolder = m_tree.Root();
    m_state.m_pFolders = std::make_shared<CFolderTable>(m_state.m_strFolder);
    m_event.Reset();
}

void CGroupingFixture::AddFile(const std::string& strPath, std::string_view bytes)
{
    m_tree.WriteFile(strPath, bytes);
    AddRecord(strPath, bytes.size());
}

void CGroupingFixture::AddRecord(const std::string& strPath, uint64_t nSize)
{
    // The last slash divides folder from name: "d1/f8" gives "d1" and "f8", while "four" has an
    // empty folder part.
    const size_t nSlash = strPath.rfind('/');
    const std::string strName = nSlash == std::string::npos ? strPath : strPath.substr(nSlash + 1);
    const std::string strSub = nSlash == std::string::npos ? "" : strPath.substr(0, nSlash);
    ASSERT_TRUE(m_state.m_entries.AddTail(MakeRecord(*m_state.m_pFolders, strSub, strName, nSize)));
}

CString CGroupingFixture::Group()
{
    m_state.m_groups.Reset(m_state.m_pFolders);
    return GroupDuplicates(m_host, m_cancel, m_state, m_bSecondThread, m_countdownInterval) ? "調査完了" : "調査中止";
}

std::vector<std::string> RelativePaths(const CFolderTable& folders, const CEntryList<FileEntry>& entries)
{
    std::vector<std::string> paths;
    for (int i = 0; i < entries.GetCount(); ++i)
        paths.push_back(RelativePath(folders, *entries.GetAt(i)));
    return paths;
}

std::vector<std::vector<std::string>> CGroupingFixture::Groups() const
{
    std::vector<std::vector<std::string>> groups;
    for (int g = 0; g < m_state.m_nGroupCount; ++g) {
        const CEntryList<FileEntry>* pGroup = m_state.m_groups.Find(g);
        // A number without a list still gives an empty entry, so an index in the result stays the
        // group's number.
        groups.push_back(pGroup ? RelativePaths(m_state.m_groups.Folders(), *pGroup) : std::vector<std::string>{});
    }
    return groups;
}

std::vector<std::string> CGroupingFixture::WorkList() const
{
    return RelativePaths(*m_state.m_pFolders, m_state.m_entries);
}
