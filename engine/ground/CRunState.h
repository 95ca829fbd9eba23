#pragma once

#include "CEntryList.h"
#include "CFolderTable.h"
#include "CSkippedEntries.h"
#include "CString.h"
#include "FileEntry.h"
#include "FilterSettings.h"
#include "OnlyIn2Proof.h"

#include <deque>
#include <memory>
#include <utility>

// Duplicate groups of the last run, index 0 first. Grows as groups are
// filled; a group, once made, stays at its address (a detail window may be
// looking at it). Its records' names and folders are in Folders(), which
// stays with the groups while the next run walks into a table of its own.
class CGroupTable
{
public:
    CEntryList<FileEntry>& operator[](int nIndex);
    const CEntryList<FileEntry>* Find(int nIndex) const;
    // Empties the table for groups made from the records of pFolders.
    void Reset(FolderTablePtr pFolders);
    const CFolderTable& Folders() const { return *m_pFolders; }
    const FolderTablePtr& FoldersPtr() const { return m_pFolders; }

private:
    std::deque<CEntryList<FileEntry>> m_groups;
    FolderTablePtr m_pFolders = std::make_shared<CFolderTable>(CString());
};

// Everything a run leaves behind, and nothing it was asked: its inputs
// come in a RunRequest. The window that hosts runs owns one.
struct CRunState
{
    CString m_strFolder;               // root folder of the last validated run
    FolderTablePtr m_pFolders = std::make_shared<CFolderTable>(CString()); // folders and names of the work list's records
    CEntryList<FileEntry> m_entries;   // work list
    CGroupTable m_groups;
    int m_nGroupCount = 0;             // groups in use
    // A two-folder run's files of folder 2 with no copy in folder 1, in
    // walk order; their folders are the group table's.
    CEntryList<FileEntry> m_onlyIn2;
    // Whether m_onlyIn2 could be made at all; when withheld it stays empty.
    COnlyIn2Proof m_onlyIn2Proof;
    bool m_bGroupLinesShown = false;   // result lines are group lines, tagged by group index
    CSkippedEntries m_skipped;         // what the last run could not list, examine or open
    ExcludedCounts m_excluded;         // what the last run left out for its filters
    // The state of a run that was stopped while it was stuck in a request
    // and left to end on its own (RunApart): the lines it handed over
    // still point into it, so it lives until the next run's groups replace
    // them. Nothing reads it through here.
    std::shared_ptr<const CRunState> m_pLeftBehind;

    // The tag of the line that lists m_onlyIn2; no group has it.
    static constexpr uint32_t kOnlyIn2Tag = 0xFFFFFFFF;

    // The group a result line's tag names, when the lines are group lines
    // and that group has records; null otherwise. The only-in-2 line's tag
    // names m_onlyIn2, when it has records.
    const CEntryList<FileEntry>* FindGroupForTag(uint32_t nTag) const;
    CEntryList<FileEntry>* FindGroupForTag(uint32_t nTag)
    {
        return const_cast<CEntryList<FileEntry>*>(std::as_const(*this).FindGroupForTag(nTag));
    }
};
