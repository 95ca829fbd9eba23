#include "CTrashMover.h"

#include "CReadOnlyFile.h"
#include "FolderDescriptor.h"
#include "FreedesktopTrash.h"

#include <algorithm>

// A member opened where the run saw it, checked against the run's record.
struct CTrashMover::COpenedMember
{
    int nFolderFd = -1;
    CReadOnlyFile file;
    TrashOutcome problem = TrashOutcome::Changed;
    int nError = 0;

    COpenedMember() = default;
    COpenedMember(const COpenedMember&) = delete;
    COpenedMember& operator=(const COpenedMember&) = delete;
    ~COpenedMember()
    {
        if (nFolderFd >= 0)
            CloseDescriptor(nFolderFd);
    }

    // True when it is still the file the record describes: the very file
    // the walk listed (device and inode), of the size it had.
    bool Open(const FileEntry& entry, const CFolderTable& folders)
    {
        nFolderFd = OpenFolderPath(folders.FolderPathOf(entry.nFolder), nError);
        if (nFolderFd < 0)
            return false;
        FileId listed;
        if (!folders.IdOf(entry, listed))
            return false;
        if (!file.OpenListed(nFolderFd, entry.pszName, &listed)) {
            nError = file.GetVerdict() == OpenVerdict::Failed ? file.GetOpenError() : 0;
            return false;
        }
        return file.GetSizeAtOpen() == entry.nSize;
    }
};

TrashRefusal CTrashMover::Check(int nMembers, const std::vector<int>& selected, bool bHasCopies)
{
    if (!bHasCopies)
        return TrashRefusal::NoCopies;
    const bool bAnyChosen = std::any_of(selected.begin(), selected.end(),
                                        [nMembers](int nPos) { return nPos >= 0 && nPos < nMembers; });
    if (!bAnyChosen)
        return TrashRefusal::NothingSelected;
    return FirstKept(nMembers, selected) < 0 ? TrashRefusal::EveryMember : TrashRefusal::None;
}

int CTrashMover::FirstKept(int nMembers, const std::vector<int>& selected)
{
    for (int nPos = 0; nPos < nMembers; ++nPos)
        if (std::find(selected.begin(), selected.end(), nPos) == selected.end())
            return nPos;
    return -1;
}

std::vector<TrashedFile> CTrashMover::Move(CEntryList<FileEntry>& group, const CFolderTable& folders,
                                           std::vector<int> selected, bool bHasCopies)
{
    if (!bHasCopies)
        return {};
    std::vector<TrashedFile> results = MoveEach(group, folders, std::move(selected));
    TakeOutMoved(group, results);
    return results;
}

void CTrashMover::TakeOutMoved(CEntryList<FileEntry>& group, const std::vector<TrashedFile>& results)
{
    for (auto it = results.rbegin(); it != results.rend(); ++it)
        if (it->outcome == TrashOutcome::Moved)
            group.RemoveAt(it->nPosition);
}

std::vector<TrashedFile> CTrashMover::MoveEach(const CEntryList<FileEntry>& group, const CFolderTable& folders,
                                               std::vector<int> selected, const AfterEach& afterEach)
{
    std::sort(selected.begin(), selected.end());
    selected.erase(std::unique(selected.begin(), selected.end()), selected.end());
    std::erase_if(selected, [&](int nPos) { return nPos < 0 || nPos >= group.GetCount(); });
    if (Check(group.GetCount(), selected, true) != TrashRefusal::None)
        return {};

    // The member that stays is opened once for the whole group.
    const FileEntry& keptEntry = *group.GetAt(FirstKept(group.GetCount(), selected));
    COpenedMember kept;
    const bool bKeptHolds = kept.Open(keptEntry, folders);

    std::vector<TrashedFile> results;
    for (const int nPos : selected) {
        TrashedFile& result = results.emplace_back();
        result.nPosition = nPos;
        result.entry = *group.GetAt(nPos);
        result.strPath = folders.FullPathOf(result.entry);
        if (bKeptHolds) {
            MoveOne(result, kept, folders);
        } else {
            result.outcome = TrashOutcome::KeptChanged;
            result.nError = kept.nError;
        }
        if (afterEach && !afterEach(result))
            break;
    }
    return results;
}

void CTrashMover::MoveOne(TrashedFile& result, COpenedMember& kept, const CFolderTable& folders)
{
    COpenedMember chosen;
    if (!chosen.Open(result.entry, folders)) {
        result.outcome = TrashOutcome::Changed;
        result.nError = chosen.nError;
        return;
    }
    if (chosen.file.GetId() == kept.file.GetId()) {
        result.outcome = TrashOutcome::SameAsKept;
        return;
    }
    try {
        if (!m_equality.HaveEqualBytes(chosen.file, kept.file, result.entry.nSize)) {
            result.outcome = TrashOutcome::DiffersFromKept;
            return;
        }
    } catch (const CFileException& error) {
        result.outcome = TrashOutcome::Failed;
        result.nError = error.GetError();
        return;
    }
    const TrashMove move = m_trash.Move(chosen.nFolderFd, result.entry.pszName, chosen.file.GetId());
    result.strTrashFolder = move.strTrashFolder;
    result.nError = move.nError;
    switch (move.status) {
    case TrashStatus::Moved: result.outcome = TrashOutcome::Moved; break;
    case TrashStatus::NotTheFile: result.outcome = TrashOutcome::Changed; break;
    case TrashStatus::Failed: result.outcome = TrashOutcome::Failed; break;
    }
}
