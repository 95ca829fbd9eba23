#pragma once

#include "CEntryList.h"
#include "CSkippedEntries.h"
#include "CString.h"
#include "FileEntry.h"

#include <deque>

// Duplicate groups of the last run, index 0 first. Grows as groups are
// filled; a group, once made, stays at its address (a detail window may be
// looking at it).
class CGroupTable
{
public:
    CEntryList<FileEntry>& operator[](int nIndex);
    const CEntryList<FileEntry>* Find(int nIndex) const;
    void RemoveAll() { m_groups.clear(); }

private:
    std::deque<CEntryList<FileEntry>> m_groups;
};

// Everything a run leaves behind; the window that hosts runs owns one.
struct CRunState
{
    CString m_strFolder;               // root folder of the last validated run
    CEntryList<FileEntry> m_entries;   // work list
    CGroupTable m_groups;
    int m_nGroupCount = 0;             // groups in use
    bool m_bGroupLinesShown = false;   // result lines are group lines, tagged by group index
    CSkippedEntries m_skipped;         // what the last run could not list, examine or open

    // The group a result line's tag names, when the lines are group lines
    // and that group has records; null otherwise.
    const CEntryList<FileEntry>* FindGroupForTag(uint32_t nTag) const;
};
