/*
 * Brings the run's groups, the choices and the list of files only in folder 2 into line with what
 * a move or a linking did on disk. Both kinds of result take one path: the outcomes select the
 * positions that leave, TakeOut removes them and renumbers the choice, and SettleTwoFolderGroup
 * then dissolves a group that no longer spans both folders. Positions refer to the group as it was
 * before the operation, so a group's results must be taken in before anything else alters it.
 */
#include "MoveAftermath.h"

#include "CCopyChoices.h"
#include "CRunState.h"

#include <algorithm>

namespace {

bool HasMemberOfSide(const CFolderTable& folders, const CEntryList<FileEntry>& group, int nSide)
{
    for (int i = 0; i < group.GetCount(); ++i)
        if (folders.SideOf(*group.GetAt(i)) == nSide)
            return true;
    return false;
}

// The members join the list in walk order: folders are numbered as the walk
// came to them, and a folder's own files keep the order they had.
void JoinOnlyIn2(CRunState& state, const std::vector<FileEntry>& joining)
{
    std::vector<FileEntry> merged;
    for (int i = 0; i < state.m_onlyIn2.GetCount(); ++i)
        merged.push_back(*state.m_onlyIn2.GetAt(i));
    merged.insert(merged.end(), joining.begin(), joining.end());
    // Only the folder number is compared, so stability does the rest: folders 3, 5 joined by
    // another file of 3 become 3, 3, 5, with the joining file after the one already listed.
    std::stable_sort(merged.begin(), merged.end(),
                     [](const FileEntry& a, const FileEntry& b) { return a.nFolder < b.nFolder; });
    CEntryList<FileEntry> list;
    for (const FileEntry& entry : merged)
        list.AddTail(entry);
    state.m_onlyIn2 = std::move(list);
}

} // namespace

bool NoLongerACopy(TrashOutcome outcome)
{
    return outcome == TrashOutcome::Changed || outcome == TrashOutcome::DiffersFromKept;
}

namespace {

// Takes the members at the leaving positions out of the group and its choice.
void TakeOut(CRunState& state, CCopyChoices& choices, int nGroup, std::vector<int> leaving, MoveAftermath& aftermath)
{
    if (leaving.empty())
        return;
    std::sort(leaving.begin(), leaving.end());
    CEntryList<FileEntry>& group = state.m_groups[nGroup];
    // Goes from the highest position down, so that a removal doesn't shift those still to come:
    // with 1 and 3 leaving, taking 1 first would put member 3 at position 2.
    for (auto it = leaving.rbegin(); it != leaving.rend(); ++it)
        group.RemoveAt(*it);
    // Gets the positions from before the removal, in ascending order. This has to precede the
    // settling, which may clear the whole choice.
    choices.MembersLeft(nGroup, leaving);
    aftermath.changedGroups.push_back(nGroup);
    if (SettleTwoFolderGroup(state, choices, nGroup))
        aftermath.bOnlyIn2Grew = true;
}

} // namespace

MoveAftermath TakeInMoveResults(CRunState& state, CCopyChoices& choices, const std::vector<GroupMoveResult>& results)
{
    MoveAftermath aftermath;
    for (const GroupMoveResult& result : results) {
        std::vector<int> leaving;
        for (const TrashedFile& file : result.files)
            if (file.outcome == TrashOutcome::Moved || NoLongerACopy(file.outcome))
                leaving.push_back(file.nPosition);
        TakeOut(state, choices, result.nGroup, std::move(leaving), aftermath);
    }
    std::sort(aftermath.changedGroups.begin(), aftermath.changedGroups.end());
    return aftermath;
}

MoveAftermath TakeInLinkResults(CRunState& state, CCopyChoices& choices, const std::vector<GroupLinkResult>& results)
{
    MoveAftermath aftermath;
    for (const GroupLinkResult& result : results) {
        std::vector<int> leaving;
        for (const LinkedFile& file : result.files)
            if (LeavesGroupAfterLinking(file.outcome))
                leaving.push_back(file.nPosition);
        TakeOut(state, choices, result.nGroup, std::move(leaving), aftermath);
    }
    std::sort(aftermath.changedGroups.begin(), aftermath.changedGroups.end());
    return aftermath;
}

bool SettleTwoFolderGroup(CRunState& state, CCopyChoices& choices, int nGroup)
{
    const CFolderTable& folders = state.m_groups.Folders();
    if (!folders.HasSecondRoot())
        return false;
    CEntryList<FileEntry>& group = state.m_groups[nGroup];
    const bool bHas1 = HasMemberOfSide(folders, group, 1);
    const bool bHas2 = HasMemberOfSide(folders, group, 2);
    if (group.GetCount() == 0 || (bHas1 && bHas2))
        return false;
    std::vector<FileEntry> joining;
    // The entries are copied out before RemoveAll empties the group. If folder 1 still has a
    // member, nothing joins, since the content isn't only in folder 2.
    if (!bHas1 && !state.m_onlyIn2Proof.IsWithheld())
        for (int i = 0; i < group.GetCount(); ++i)
            joining.push_back(*group.GetAt(i));
    group.RemoveAll();
    choices.Set(nGroup, {});
    if (joining.empty())
        return false;
    JoinOnlyIn2(state, joining);
    return true;
}

bool LeavesFolder1WithoutCopy(const CFolderTable& folders, const CEntryList<FileEntry>& group,
                              const std::vector<int>& chosen)
{
    if (!folders.HasSecondRoot())
        return false;
    // One unchosen folder 1 member settles it. With sides 1, 1, 2, choosing positions 0 and 2
    // gives false, choosing 0 and 1 gives true; a group without folder 1 members gives true as
    // well.
    for (int i = 0; i < group.GetCount(); ++i)
        if (folders.SideOf(*group.GetAt(i)) == 1 && std::find(chosen.begin(), chosen.end(), i) == chosen.end())
            return false;
    return true;
}
