#pragma once

#include "CBulkLinkReplace.h"
#include "CBulkTrashMove.h"
#include "CTrashMover.h"

#include <vector>

struct CRunState;
class CCopyChoices;

// A chosen file that changed, or no longer holds what the member that stays
// holds, is no longer known to be a copy: it stays on disk but leaves its
// group.
bool NoLongerACopy(TrashOutcome outcome);

// What a move did to the results, for the window to show.
struct MoveAftermath
{
    std::vector<int> changedGroups;  // ascending
    bool bOnlyIn2Grew = false;       // members of dissolved groups joined it
};

// Takes a move's results into the run's results: moved members and files
// no longer known to be copies leave their groups, and each group's choice
// is renumbered for the members that left. Then every changed group of a
// two-folder run is settled (SettleTwoFolderGroup).
MoveAftermath TakeInMoveResults(CRunState& state, CCopyChoices& choices, const std::vector<GroupMoveResult>& results);

// The same for a replacing by links: replaced copies (now names of the
// member that stays), copies that already were, and files no longer known
// to be copies leave their groups (a group left with one file is no longer
// listed, nor counted in the totals).
MoveAftermath TakeInLinkResults(CRunState& state, CCopyChoices& choices, const std::vector<GroupLinkResult>& results);

// In a two-folder run a group holds byte-identical files of both folders.
// A group that no longer has a member in each is no group any more, as a
// fresh run would not make it: it is emptied and its choice cleared, and
// when folder 1 kept none of it, its folder-2 members join the list of
// files only in folder 2 (unless that list was withheld). Returns whether
// that list grew. Nothing happens to one-folder runs.
bool SettleTwoFolderGroup(CRunState& state, CCopyChoices& choices, int nGroup);

// Whether moving the chosen members would leave the group without a member
// of folder 1 (two-folder runs only).
bool LeavesFolder1WithoutCopy(const CFolderTable& folders, const CEntryList<FileEntry>& group,
                              const std::vector<int>& chosen);
