#include "DetectionRun.h"

#include "CFileFind.h"
#include "CReadOnlyFile.h"
#include "DuplicateGrouping.h"
#include "FolderWalk.h"
#include "ResourceExhausted.h"
#include "Texts.h"

#include <cerrno>
#include <new>

namespace {

void EmptyGroupTable(CRunState& state)
{
    state.m_nGroupCount = 0;
    state.m_groups.Reset(state.m_pFolders);
}

// Every run stopped before the end shows the same status.
RunOutcome StopRun(IRunHost& host, RunOutcome outcome)
{
    host.SetStatusText(texts::kStatusStopped);
    host.RepaintStatus();
    return outcome;
}

RunOutcome StopForReadError(IRunHost& host, const CFileException& error)
{
    StopRun(host, RunOutcome::ReadError);
    host.ShowMessage(CString::Formatted(texts::kReadError, error.GetPath().c_str(), error.GetErrorText().c_str()),
                     texts::kReadErrorCaption, MessageIcon::Error);
    return RunOutcome::ReadError;
}

// The work list is given back first, so that there is memory again to say
// why the run stopped. Should even that fail, the outcome still says it.
RunOutcome StopForWantOf(IRunHost& host, CRunState& state, int nError) noexcept
{
    state.m_entries.RemoveAll();
    try {
        StopRun(host, RunOutcome::OutOfResources);
        if (nError == ENOMEM)
            host.ShowMessage(texts::kOutOfMemory, texts::kOutOfMemoryCaption, MessageIcon::Error);
        else
            host.ShowMessage(texts::kOutOfFileHandles, texts::kOutOfFileHandlesCaption, MessageIcon::Error);
    } catch (const std::bad_alloc&) {
    } catch (const CResourceExhausted&) {
    }
    return RunOutcome::OutOfResources;
}

// Walk, filter and grouping, once the inputs are accepted.
RunOutcome RunPhases(IRunHost& host, CCancelSignal& cancel, CRunState& state, bool bIncludeSubfolders)
{
    // A signal raised while no run was going belongs to nobody: drop it.
    cancel.Reset();
    state.m_entries.RemoveAll();
    state.m_pFolders = std::make_shared<CFolderTable>(state.m_strFolder);
    state.m_skipped.Clear();
    host.ClearResultList();
    state.m_bGroupLinesShown = false;

    if (!WalkFolder(host, cancel, *state.m_pFolders, bIncludeSubfolders, state.m_entries, state.m_skipped,
                    state.m_bSecondThread))
        return StopRun(host, RunOutcome::Cancelled);
    RemoveZeroSizeEntries(state.m_entries);

    host.ClearResultList();
    host.RepaintResultList();
    state.m_bGroupLinesShown = true;
    EmptyGroupTable(state);

    try {
        if (!GroupDuplicates(host, cancel, state))
            return StopRun(host, RunOutcome::Cancelled);
    } catch (const CFileException& error) {
        return StopForReadError(host, error);
    }
    host.SetStatusText(texts::kStatusCompleted);
    host.RepaintStatus();
    return state.m_skipped.IsEmpty() ? RunOutcome::Completed : RunOutcome::CompletedWithSkips;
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

namespace {

RunOutcome WalkAndGroup(IRunHost& host, CCancelSignal& cancel, CRunState& state)
{
    const CString strFolder = host.ReadFolder1();
    if (!ValidateFolder(host, strFolder))
        return RunOutcome::Refused;
    state.m_strFolder = strFolder;
    if (!host.ReadFolder2().IsEmpty()) {
        host.ShowMessage(texts::kFolder2NotYet, texts::kFolder2NotYetCaption, MessageIcon::Information);
        return RunOutcome::Refused;
    }
    const bool bIncludeSubfolders = host.ReadIncludeSubfolders();

    return RunPhases(host, cancel, state, bIncludeSubfolders);
}

} // namespace

RunOutcome RunDetection(IRunHost& host, CCancelSignal& cancel, CRunState& state)
{
    CWaitCursor waitCursor(host);
    try {
        return WalkAndGroup(host, cancel, state);
    } catch (const CResourceExhausted& error) {
        return StopForWantOf(host, state, error.GetError());
    } catch (const std::bad_alloc&) {
        return StopForWantOf(host, state, ENOMEM);
    } catch (...) {
        // Whatever else stops a run part-way, the status must not go on
        // saying what the run before it ended with.
        StopRun(host, RunOutcome::Cancelled);
        throw;
    }
}
