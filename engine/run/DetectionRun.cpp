#include "DetectionRun.h"

#include "CFileFind.h"
#include "CReadOnlyFile.h"
#include "DuplicateGrouping.h"
#include "FolderDescriptor.h"
#include "FolderWalk.h"
#include "PrintableText.h"
#include "ResourceExhausted.h"
#include "Texts.h"

#include <cerrno>
#include <new>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

void EmptyGroupTable(CRunState& state)
{
    state.m_nGroupCount = 0;
    state.m_groups.Reset(state.m_pFolders);
    state.m_onlyIn2.RemoveAll();
    // The lines of a run left behind are gone from the window by now.
    state.m_pLeftBehind.reset();
}

// Every run stopped before the end shows the same status.
RunOutcome StopRun(IRunHost& host, RunOutcome outcome)
{
    host.SetStatusText(texts::kStatusStopped);
    return outcome;
}

RunOutcome StopForReadError(IRunHost& host, const CFileException& error)
{
    StopRun(host, RunOutcome::ReadError);
    // The name is escaped: a newline or an escape sequence in it must not
    // shape the message, in a box or on a terminal.
    const std::string strName = PrintableText(error.GetPath().view());
    host.ShowMessage(CString::Formatted(texts::kReadError, strName.c_str(), error.GetErrorText().c_str()),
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

// When one folder lies inside the other, the folders below the inner one
// are listed by both walks. Their entries are one file each, on the inner
// folder's side: the walk that reached the folder from nearer its root
// keeps them, and the other walk's records of them go.
void DropEntriesListedTwice(CRunState& state, const std::vector<ListedFolder>& listed1,
                            const std::vector<ListedFolder>& listed2)
{
    std::unordered_map<FileId, uint32_t, FileIdHash> byId;
    for (const ListedFolder& folder : listed1)
        byId.emplace(folder.id, folder.nFolder);
    const CFolderTable& folders = *state.m_pFolders;
    std::unordered_set<uint32_t> dropped;
    for (const ListedFolder& folder : listed2) {
        const auto it = byId.find(folder.id);
        if (it == byId.end())
            continue;
        dropped.insert(folders.DepthOf(folder.nFolder) < folders.DepthOf(it->second) ? it->second : folder.nFolder);
    }
    if (!dropped.empty())
        state.m_entries.RemoveUnless(
            [&dropped](int, const FileEntry& entry) { return dropped.count(entry.nFolder) == 0; });
}

// Walks folder 1 and, when given, folder 2 into the work list, folder 1's
// records first. False when a cancel stopped it.
bool WalkFolders(IRunHost& host, CCancelSignal& cancel, const RunRequest& request, CRunState& state,
                 CDeviceTable& devices)
{
    const CEntryFilter filter(request.filters);
    std::vector<ListedFolder> listed1;
    std::vector<ListedFolder> listed2;
    const bool bTwoFolders = !request.strFolder2.IsEmpty();
    WalkRoot root1{CFolderTable::kRoot, request.bIncludeSubfolders, 0, bTwoFolders ? &listed1 : nullptr,
                   &state.m_onlyIn2Proof, &filter, &state.m_excluded, &devices};
    if (!WalkFolder(host, cancel, *state.m_pFolders, root1, state.m_entries, state.m_skipped,
                    request.bSecondThread))
        return false;
    if (!bTwoFolders)
        return true;
    WalkRoot root2{state.m_pFolders->AddSecondRoot(request.strFolder2), request.bIncludeSubfolders2,
                   root1.nFilesBefore, &listed2, nullptr, &filter, &state.m_excluded, &devices};
    if (!WalkFolder(host, cancel, *state.m_pFolders, root2, state.m_entries, state.m_skipped,
                    request.bSecondThread))
        return false;
    DropEntriesListedTwice(state, listed1, listed2);
    return true;
}

// Walk, filter and grouping, once the inputs are accepted.
RunOutcome RunPhases(IRunHost& host, CCancelSignal& cancel, const RunRequest& request, CRunState& state)
{
    // A signal raised while no run was going belongs to nobody: drop it.
    cancel.Reset();
    state.m_entries.RemoveAll();
    state.m_pFolders = std::make_shared<CFolderTable>(state.m_strFolder);
    state.m_skipped.Clear();
    state.m_excluded = {};
    state.m_onlyIn2Proof.Reset();
    host.ClearResultList();
    state.m_bGroupLinesShown = false;

    // The devices the walk meets, for every request of the run.
    CDeviceTable devices;
    if (!WalkFolders(host, cancel, request, state, devices))
        return StopRun(host, RunOutcome::Cancelled);
    RemoveZeroSizeEntries(state.m_entries);

    host.ClearResultList();
    state.m_bGroupLinesShown = true;
    EmptyGroupTable(state);

    try {
        if (!GroupDuplicates(host, cancel, state, request.bSecondThread, devices))
            return StopRun(host, RunOutcome::Cancelled);
    } catch (const CFileException& error) {
        return StopForReadError(host, error);
    }
    host.SetStatusText(texts::kStatusCompleted);
    return state.m_skipped.IsEmpty() ? RunOutcome::Completed : RunOutcome::CompletedWithSkips;
}

} // namespace

namespace {

struct FolderTexts
{
    const char* pszNotFound;
    const char* pszNotFoundCaption;
    const char* pszNotFolder;
    const char* pszNotFolderCaption;
};

constexpr FolderTexts kFolder1Texts{texts::kFolder1NotFound, texts::kFolder1NotFoundCaption,
                                    texts::kFolder1NotFolder, texts::kFolder1NotFolderCaption};
constexpr FolderTexts kFolder2Texts{texts::kFolder2NotFound, texts::kFolder2NotFoundCaption,
                                    texts::kFolder2NotFolder, texts::kFolder2NotFolderCaption};

bool ValidateExistingFolder(IRunHost& host, const CString& strFolder, const FolderTexts& folderTexts)
{
    CFileFind finder;
    if (!finder.FindFile(strFolder)) {
        host.ShowMessage(folderTexts.pszNotFound, folderTexts.pszNotFoundCaption, MessageIcon::Warning);
        return false;
    }
    finder.FindNextFile();
    if (!finder.IsDirectory()) {
        host.ShowMessage(folderTexts.pszNotFolder, folderTexts.pszNotFolderCaption, MessageIcon::Warning);
        return false;
    }
    return true;
}

// The folder a path names, links followed; false when it cannot be told.
bool FolderIdOf(const CString& strFolder, FileId& id)
{
    int nError = 0;
    const int nFd = OpenFolderPath(strFolder, nError);
    if (nFd < 0)
        return false;
    const bool bKnown = GetDescriptorId(nFd, id);
    CloseDescriptor(nFd);
    return bKnown;
}

} // namespace

bool ValidateFolder(IRunHost& host, const CString& strFolder)
{
    if (strFolder.IsEmpty()) {
        host.ShowMessage(texts::kFolder1Missing, texts::kFolder1MissingCaption, MessageIcon::Warning);
        return false;
    }
    return ValidateExistingFolder(host, strFolder, kFolder1Texts);
}

bool ValidateFolder2(IRunHost& host, const CString& strFolder1, const CString& strFolder2)
{
    if (strFolder2.IsEmpty())
        return true;
    if (!ValidateExistingFolder(host, strFolder2, kFolder2Texts))
        return false;
    FileId id1;
    FileId id2;
    if (FolderIdOf(strFolder1, id1) && FolderIdOf(strFolder2, id2) && id1 == id2) {
        host.ShowMessage(texts::kSameFolders, texts::kSameFoldersCaption, MessageIcon::Warning);
        return false;
    }
    return true;
}

namespace {

RunOutcome WalkAndGroup(IRunHost& host, CCancelSignal& cancel, const RunRequest& request, CRunState& state)
{
    if (!ValidateFolder(host, request.strFolder1))
        return RunOutcome::Refused;
    state.m_strFolder = request.strFolder1;
    if (!ValidateFolder2(host, request.strFolder1, request.strFolder2))
        return RunOutcome::Refused;
    return RunPhases(host, cancel, request, state);
}

} // namespace

RunOutcome RunDetection(IRunHost& host, CCancelSignal& cancel, const RunRequest& request, CRunState& state)
{
    CWaitCursor waitCursor(host);
    try {
        return WalkAndGroup(host, cancel, request, state);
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
