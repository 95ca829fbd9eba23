/*
 * Sorts the records of state.m_entries into groups of equal files by comparing them in pairs, with
 * the work list itself as the measure of progress: every turn drops at least the head, so the loop
 * ends. With two folders, the files to report for folder 2 are worked out first, while the list is
 * still whole, and reach the state only when the run completes. A group is built in the slot after
 * the last finished one, and that slot is counted only once the group is known to stand.
 */
#include "PairwiseGrouping.h"

#include "CompareFileContents.h"

#include "PlainFile.h"

namespace {

// Opened as the comparison opens files, paths past PATH_MAX included.
bool CanOpen(const CString& strPath)
{
    return CPlainFile(strPath).IsOpen();
}

// Goes by file id, so two hard links count as one file. A file that cannot be opened also gives
// false, so the caller has to test for that first.
bool IsSameFile(const CString& strPathA, const CString& strPathB)
{
    const CPlainFile fileA(strPathA);
    const CPlainFile fileB(strPathB);
    return fileA.IsOpen() && fileB.IsOpen() && fileA.GetId() == fileB.GetId();
}

// The file itself is opened only once folder 1 turns out to have one of its size; with none, the
// answer is true and nothing is opened.
bool HasNoCopyInFolder1(const CFolderTable& folders, const CEntryList<FileEntry>& entries, const FileEntry& file)
{
    const CString strFile = folders.FullPathOf(file);
    for (int i = 0; i < entries.GetCount(); ++i) {
        const FileEntry& other = *entries.GetAt(i);
        if (folders.SideOf(other) != 1 || other.nSize != file.nSize)
            continue;
        const CString strOther = folders.FullPathOf(other);
        if (!CanOpen(strFile) || !CanOpen(strOther) || IsSameFile(strFile, strOther)
            || CompareFileContents(strOther, strFile))
            return false;
    }
    return true;
}

CEntryList<FileEntry> FilesOnlyIn2(const CFolderTable& folders, const CEntryList<FileEntry>& entries)
{
    CEntryList<FileEntry> onlyIn2;
    for (int i = 0; i < entries.GetCount(); ++i) {
        const FileEntry& file = *entries.GetAt(i);
        if (folders.SideOf(file) == 2 && HasNoCopyInFolder1(folders, entries, file))
            onlyIn2.AddTail(file);
    }
    return onlyIn2;
}

} // namespace

CString GroupDuplicatesPairwise(IRunHost& host, CCancelSignal& cancel, CRunState& state)
{
    const bool bTwoFolders = state.m_pFolders->HasSecondRoot();
    const CFolderTable& folders = *state.m_pFolders;
    CEntryList<FileEntry> onlyIn2;
    if (bTwoFolders)
        onlyIn2 = FilesOnlyIn2(folders, state.m_entries);
    CEntryList<int32_t> matches;
    for (;;) {
        const int n = state.m_entries.GetCount();
        if (n <= 1) {
            matches.RemoveAll();
            if (bTwoFolders) {
                state.m_onlyIn2 = std::move(onlyIn2);
                host.AddResultLine(CString::Formatted("フォルダ２だけのファイル %d 件", state.m_onlyIn2.GetCount()),
                                   CRunState::kOnlyIn2Tag);
            }
            host.EnableRemoveCommand();
            return "調査完了";
        }
        host.SetStatusText(CString::Formatted("調査 残り %d ファイル", n));

        const FileEntry* pReference = state.m_entries.GetAt(0);
        const CString strReference = state.m_pFolders->FullPathOf(*pReference);
        matches.RemoveAll();
        bool bFound = false;
        bool bAcross = false;
        const int g = state.m_nGroupCount;
        for (int32_t p = 1; p < n; ++p) {
            if (bTwoFolders && folders.SideOf(*pReference) == 2)
                break;
            const FileEntry* pCandidate = state.m_entries.GetAt(p);
            if (pCandidate->nSize != pReference->nSize)
                continue;
            if (!CompareFileContents(strReference, state.m_pFolders->FullPathOf(*pCandidate)))
                continue;
            CEntryList<FileEntry>& group = state.m_groups[g];
            if (group.GetCount() == 0)
                group.AddTail(pReference, sizeof(FileEntry));
            group.AddTail(pCandidate, sizeof(FileEntry));
            matches.AddTail(&p, sizeof p);
            bFound = true;
            bAcross = bAcross || folders.SideOf(*pCandidate) == 2;
        }
        // The matches stay in the work list and only the reference leaves it. For equal files A
        // and B of folder 1, B later becomes a reference itself and no longer finds A.
        if (bFound && bTwoFolders && !bAcross) {
            state.m_groups[g].RemoveAll();
            bFound = false;
        }

        if (bFound) {
            host.AddResultLine(CString::Formatted("重複ファイル数 %d：%s", state.m_groups[g].GetCount(), pReference->pszName),
                               static_cast<uint32_t>(g));
            // From the back, so the positions still to be used stay valid: with matches 2 and 4,
            // taking 2 first would move record 4 to position 3. The head goes last for the same
            // reason.
            for (int i = matches.GetCount() - 1; i >= 0; --i)
                state.m_entries.RemoveAt(*matches.GetAt(i));
            state.m_entries.RemoveAt(0);
            state.m_nGroupCount = g + 1;
        } else {
            state.m_entries.RemoveAt(0);
        }

        // Asked once per reference, after its record has left the list. Groups already finished
        // stay in the state, but m_onlyIn2 is not filled.
        if (PollCancel(cancel)) {
            ReportCancel(host, cancel);
            return "調査中止";
        }
    }
}
