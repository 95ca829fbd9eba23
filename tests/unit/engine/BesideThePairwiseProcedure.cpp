/*
 * Runs the engine over real folders, then gives the records its walk listed to
 * GroupDuplicatesPairwise in a second run state, so that two independent groupings of the same
 * list can be compared. RunEngineThenOracle keeps that order because the pairwise side takes its
 * list, root and folder table from the engine's state. The callers then turn both states into
 * plain records or full paths, in group and member order, which a test can compare directly after
 * both states are gone.
 */
#include "BesideThePairwiseProcedure.h"

#include "CNamedEvent.h"
#include "CRecordingHost.h"
#include "ErrorText.h"
#include "PairwiseGrouping.h"

void PrintTo(const Record& record, std::ostream* pOut)
{
    *pOut << record.strSubPath << '|' << record.strName << " (" << record.nSize << ')';
}

std::vector<Record> Records(const CFolderTable& folders, const CEntryList<FileEntry>& entries)
{
    std::vector<Record> records;
    for (int i = 0; i < entries.GetCount(); ++i) {
        const FileEntry& entry = *entries.GetAt(i);
        // Folder and name become strings of the Record's own, so the result does not depend on the
        // folder table staying alive.
        records.push_back({folders.SubPathOf(entry.nFolder).str(), entry.pszName, entry.nSize});
    }
    return records;
}

std::vector<std::vector<Record>> GroupTable(const CRunState& state)
{
    std::vector<std::vector<Record>> groups;
    for (int g = 0; g < state.m_nGroupCount; ++g) {
        const CEntryList<FileEntry>* pGroup = state.m_groups.Find(g);
        // A group number without a list becomes an empty group instead of being left out, so index
        // g in the result is still group g.
        groups.push_back(pGroup ? Records(state.m_groups.Folders(), *pGroup) : std::vector<Record>{});
    }
    return groups;
}

void CopyEntries(const CEntryList<FileEntry>& from, CEntryList<FileEntry>& to)
{
    for (int i = 0; i < from.GetCount(); ++i)
        to.AddTail(*from.GetAt(i));
}

void PrepareOracle(const CRunState& state, const CEntryList<FileEntry>& walked, CRunState& oracle)
{
    oracle.m_strFolder = state.m_strFolder;
    // A record names its folder by number, which has a meaning only in the table of the run that
    // made it. Both states therefore share one table, and the groups are set onto it before the
    // pairwise procedure fills them.
    oracle.m_pFolders = state.m_pFolders;
    oracle.m_groups.Reset(oracle.m_pFolders);
    CopyEntries(walked, oracle.m_entries);
}

namespace {

// The engine's run of request into state, then the pairwise procedure
// over the records that run's walk listed into oracle. Returns the run's
// outcome; nWalked is how many records the walk listed.
RunOutcome RunEngineThenOracle(const RunRequest& request, CRunState& state, CRunState& oracle, size_t& nWalked)
{
    CRecordingHost host;
    CNamedEvent event(kCancelEventName);
    // Cleared before any run starts: the engine and the pairwise procedure share this one signal,
    // so an event left set would cancel both.
    event.Reset();
    CCancelSignal cancel(event);
    // The list is cleared a second time when the walk is done and grouping
    // starts: the work list then holds exactly what the walk listed.
    CEntryList<FileEntry> walked;
    host.m_onClearResultList = [&](int nClears) {
        if (nClears == 2)
            CopyEntries(state.m_entries, walked);
    };
    const RunOutcome outcome = RunDetection(host, cancel, request, state);
    // If the run ends before the second clear, walked is still empty: the count is 0 and the
    // pairwise procedure gets nothing to group.
    nWalked = static_cast<size_t>(walked.GetCount());

    CRecordingHost oracleHost;
    PrepareOracle(state, walked, oracle);
    GroupDuplicatesPairwise(oracleHost, cancel, oracle);
    return outcome;
}

} // namespace

RunBesideOracle RunBesideThePairwiseProcedure(const CString& strFolder, bool bIncludeSubfolders)
{
    RunRequest request;
    request.strFolder1 = strFolder;
    request.bIncludeSubfolders = bIncludeSubfolders;
    CRunState state;
    CRunState oracle;
    RunBesideOracle run;
    run.outcome = RunEngineThenOracle(request, state, oracle, run.nWalked);
    run.groups = GroupTable(state);
    run.skipped = state.m_skipped.First();
    run.nSkipped = state.m_skipped.GetCount();
    run.oracleGroups = GroupTable(oracle);
    return run;
}

std::vector<std::string> PathsOf(const CFolderTable& folders, const CEntryList<FileEntry>& list)
{
    std::vector<std::string> paths;
    for (int i = 0; i < list.GetCount(); ++i)
        paths.push_back(folders.FullPathOf(*list.GetAt(i)).str());
    return paths;
}

std::vector<std::vector<std::string>> GroupPaths(const CRunState& state)
{
    std::vector<std::vector<std::string>> groups;
    for (int g = 0; g < state.m_nGroupCount; ++g)
        groups.push_back(PathsOf(state.m_groups.Folders(), *state.m_groups.Find(g)));
    return groups;
}

TwoFolderRunBesideOracle RunTwoFoldersBesideThePairwiseProcedure(const CString& strFolder1, const CString& strFolder2)
{
    RunRequest request;
    request.strFolder1 = strFolder1;
    request.strFolder2 = strFolder2;
    CRunState state;
    CRunState oracle;
    TwoFolderRunBesideOracle run;
    run.outcome = RunEngineThenOracle(request, state, oracle, run.nWalked);
    run.groups = GroupPaths(state);
    run.onlyIn2 = PathsOf(state.m_groups.Folders(), state.m_onlyIn2);
    run.nSkipped = state.m_skipped.GetCount();
    run.oracleGroups = GroupPaths(oracle);
    run.oracleOnlyIn2 = PathsOf(oracle.m_groups.Folders(), oracle.m_onlyIn2);
    return run;
}

std::string SkippedText(const RunBesideOracle& run)
{
    // The number is the total skipped, while the lines below come from the first few entries kept,
    // so it can be larger than the number of lines.
    std::string strText = std::to_string(run.nSkipped) + " skipped";
    for (const SkippedEntry& entry : run.skipped)
        strText += "\n  " + entry.strPath.str() + ": " + SystemErrorText(entry.nError).str();
    return strText;
}
