/*
 * Moves chosen group members to the trash after checking each against a member that stays. Move is
 * MoveEach followed by TakeOutMoved, while a caller of MoveEach alone finds the group unchanged
 * and removes the moved members later. MoveEach tidies the choice, opens the staying member once
 * and calls MoveOne for each position, which ends at the first check that fails. FirstKept and
 * TakeUpChoice also serve the replacing by links, so both actions keep the same member.
 */
#include "CTrashMover.h"

#include "FreedesktopTrash.h"

#include <algorithm>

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

// With 4 members and {0, 1, 3} chosen the answer is 2; positions outside the group match no member
// and so change nothing.
int CTrashMover::FirstKept(int nMembers, const std::vector<int>& selected)
{
    for (int nPos = 0; nPos < nMembers; ++nPos)
        if (std::find(selected.begin(), selected.end(), nPos) == selected.end())
            return nPos;
    return -1;
}

bool CTrashMover::TakeUpChoice(int nMembers, std::vector<int>& selected)
{
    // Sorted first because unique drops only neighbouring repeats: with 3 members, {2, 0, 2, 7}
    // becomes {0, 2, 2, 7}, then {0, 2, 7}, then {0, 2}, which leaves member 1 to stay.
    std::sort(selected.begin(), selected.end());
    selected.erase(std::unique(selected.begin(), selected.end()), selected.end());
    std::erase_if(selected, [&](int nPos) { return nPos < 0 || nPos >= nMembers; });
    return Check(nMembers, selected, true) == TrashRefusal::None;
}

std::vector<TrashedFile> CTrashMover::Move(CEntryList<FileEntry>& group, const CFolderTable& folders,
                                           std::vector<int> selected, bool bHasCopies)
{
    // Tested here because TakeUpChoice passes true to Check, so MoveEach would not refuse a list
    // without copies.
    if (!bHasCopies)
        return {};
    std::vector<TrashedFile> results = MoveEach(group, folders, std::move(selected));
    TakeOutMoved(group, results);
    return results;
}

void CTrashMover::TakeOutMoved(CEntryList<FileEntry>& group, const std::vector<TrashedFile>& results)
{
    // Runs back to front because the positions date from before the move: taking out 1 first would
    // make the member at 3 slide to 2.
    for (auto it = results.rbegin(); it != results.rend(); ++it)
        if (it->outcome == TrashOutcome::Moved)
            group.RemoveAt(it->nPosition);
}

std::vector<TrashedFile> CTrashMover::MoveEach(const CEntryList<FileEntry>& group, const CFolderTable& folders,
                                               std::vector<int> selected, const AfterEach& afterEach)
{
    if (!TakeUpChoice(group.GetCount(), selected))
        return {};

    // The member that stays is opened once for the whole group.
    const FileEntry& keptEntry = *group.GetAt(FirstKept(group.GetCount(), selected));
    CListedMember kept;
    const bool bKeptHolds = kept.Open(keptEntry, folders);

    std::vector<TrashedFile> results;
    for (const int nPos : selected) {
        TrashedFile& result = results.emplace_back();
        result.nPosition = nPos;
        result.entry = *group.GetAt(nPos);
        result.strPath = folders.FullPathOf(result.entry);
        // When the staying member fails its check no chosen file is touched, yet each one reached
        // still gets a result and its afterEach call.
        if (bKeptHolds) {
            MoveOne(result, kept, folders);
        } else {
            result.outcome = TrashOutcome::KeptChanged;
            result.nError = kept.Error();
        }
        if (afterEach && !afterEach(result))
            break;
    }
    return results;
}

void CTrashMover::MoveOne(TrashedFile& result, CListedMember& kept, const CFolderTable& folders)
{
    CListedMember chosen;
    if (!chosen.Open(result.entry, folders)) {
        result.outcome = TrashOutcome::Changed;
        result.nError = chosen.Error();
        return;
    }
    if (chosen.File().GetId() == kept.File().GetId()) {
        result.outcome = TrashOutcome::SameAsKept;
        return;
    }
    try {
        if (!m_equality.HaveEqualBytes(chosen.File(), kept.File(), result.entry.nSize)) {
            result.outcome = TrashOutcome::DiffersFromKept;
            return;
        }
    } catch (const CFileException& error) {
        result.outcome = TrashOutcome::Failed;
        result.nError = error.GetError();
        return;
    }
    // The identity is that of the file just compared, which lets the trash answer NotTheFile when
    // the name leads elsewhere by now.
    const TrashMove move = m_trash.Move(chosen.FolderFd(), result.entry.pszName, chosen.File().GetId());
    result.strTrashFolder = move.strTrashFolder;
    result.nError = move.nError;
    switch (move.status) {
    case TrashStatus::Moved: result.outcome = TrashOutcome::Moved; break;
    case TrashStatus::NotTheFile: result.outcome = TrashOutcome::Changed; break;
    case TrashStatus::Failed: result.outcome = TrashOutcome::Failed; break;
    }
}
