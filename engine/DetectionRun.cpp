#include "DetectionRun.h"

#include "CFileFind.h"
#include "CReadOnlyFile.h"
#include "DuplicateGrouping.h"
#include "FolderWalk.h"
#include "Texts.h"

namespace {

void ReportReadError(IRunHost& host, const CFileException& error)
{
    host.ShowMessage(CString::Formatted(texts::kReadError, error.GetPath().c_str(), error.GetErrorText().c_str()),
                     texts::kReadErrorCaption, MessageIcon::Error);
}

void EmptyGroupTable(CRunState& state)
{
    state.m_nGroupCount = 0;
    state.m_groups.Reset(state.m_pFolders);
}

void ShowStopped(IRunHost& host)
{
    host.SetStatusText(texts::kStatusStopped);
    host.RepaintStatus();
}

// Walk, filter and grouping, once the inputs are accepted. Every way it
// stops short of completing is left to the caller to show.
RunOutcome RunPhases(IRunHost& host, CCancelSignal& cancel, CRunState& state, bool bIncludeSubfolders)
{
    // A signal raised while no run was going belongs to nobody: drop it.
    cancel.Reset();
    state.m_entries.RemoveAll();
    state.m_pFolders = std::make_shared<CFolderTable>(state.m_strFolder);
    state.m_skipped.Clear();
    host.ClearResultList();
    state.m_bGroupLinesShown = false;

    if (!WalkFolder(host, cancel, *state.m_pFolders, bIncludeSubfolders, state.m_entries, state.m_skipped))
        return RunOutcome::Cancelled;
    RemoveZeroSizeEntries(state.m_entries);

    host.ClearResultList();
    host.RepaintResultList();
    state.m_bGroupLinesShown = true;
    EmptyGroupTable(state);

    CString strStatus;
    try {
        strStatus = GroupDuplicates(host, cancel, state);
    } catch (const CFileException& error) {
        ReportReadError(host, error);
        return RunOutcome::ReadError;
    }
    if (strStatus != CString(texts::kStatusCompleted))
        return RunOutcome::Cancelled;
    host.SetStatusText(strStatus);
    host.RepaintStatus();
    return RunOutcome::Completed;
}

} // namespace

bool ValidateFolder(IRunHost& host, const CString& strFolder)
{
    if (strFolder.IsEmpty()) {
        host.ShowMessage(texts::kFolder1Missing, texts::kFolder1MissingCaption, MessageIcon::Warning);
        return false;
    }
    CFileFind finder;
    if (!finder.FindFile(strFolder)) {
        host.ShowMessage(texts::kFolder1NotFound, texts::kFolder1NotFoundCaption, MessageIcon::Warning);
        return false;
    }
    finder.FindNextFile();
    if (!finder.IsDirectory()) {
        host.ShowMessage(texts::kFolder1NotFolder, texts::kFolder1NotFolderCaption, MessageIcon::Warning);
        return false;
    }
    return true;
}

RunOutcome RunDetection(IRunHost& host, CCancelSignal& cancel, CRunState& state)
{
    CWaitCursor waitCursor(host);
    const CString strFolder = host.ReadFolder1();
    if (!ValidateFolder(host, strFolder))
        return RunOutcome::Refused;
    state.m_strFolder = strFolder;
    if (!host.ReadFolder2().IsEmpty()) {
        host.ShowMessage(texts::kFolder2NotYet, texts::kFolder2NotYetCaption, MessageIcon::Information);
        return RunOutcome::Refused;
    }
    const bool bIncludeSubfolders = host.ReadIncludeSubfolders();

    // Whatever stops a run part-way, the status must not go on saying what
    // the run before it ended with.
    RunOutcome outcome = RunOutcome::Cancelled;
    try {
        outcome = RunPhases(host, cancel, state, bIncludeSubfolders);
    } catch (...) {
        ShowStopped(host);
        throw;
    }
    if (outcome != RunOutcome::Completed)
        ShowStopped(host);
    return outcome;
}
