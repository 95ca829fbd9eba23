#include "PairwiseGrouping.h"

#include "CompareFileContents.h"

CString GroupDuplicatesPairwise(IRunHost& host, CCancelSignal& cancel, CRunState& state)
{
    CEntryList<int32_t> matches;
    for (;;) {
        const int n = state.m_entries.GetCount();
        if (n <= 1) {
            matches.RemoveAll();
            host.EnableRemoveCommand();
            return "調査完了";
        }
        host.SetStatusText(CString::Formatted("調査 残り %d ファイル", n));
        host.RepaintStatus();

        const FileEntry* pReference = state.m_entries.GetAt(0);
        const CString strReference = state.m_pFolders->FullPathOf(*pReference);
        matches.RemoveAll();
        bool bFound = false;
        const int g = state.m_nGroupCount;
        for (int32_t p = 1; p < n; ++p) {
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
            host.DispatchWaitingMessages();
        }

        if (bFound) {
            host.AddResultLine(CString::Formatted("重複ファイル数 %d：%s", state.m_groups[g].GetCount(), pReference->pszName),
                               static_cast<uint32_t>(g));
            host.RepaintResultList();
            for (int i = matches.GetCount() - 1; i >= 0; --i)
                state.m_entries.RemoveAt(*matches.GetAt(i));
            state.m_entries.RemoveAt(0);
            state.m_nGroupCount = g + 1;
        } else {
            state.m_entries.RemoveAt(0);
        }

        if (PollCancel(cancel)) {
            ReportCancel(host, cancel);
            return "調査中止";
        }
    }
}
