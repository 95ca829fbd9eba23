#pragma once

#include "CCopyChoices.h"
#include "CEntryList.h"
#include "CFolderTable.h"
#include "CString.h"
#include "FileEntry.h"

#include <vector>

struct CRunState;

// The rules that choose, in every group at once, the copies to move. Each
// keeps at least one member of every group: a group's content never goes.
enum class CopyChoiceRule {
    KeepFirst,        // the first found stays (in two folders, folder 1's come first)
    KeepOldest,       // the member modified longest ago stays
    KeepNewest,       // the member modified last stays
    KeepShortestPath, // the member with the shortest full path stays
    Folder2Copies,    // every member in folder 2 is chosen
    UnderFolder,      // every member under a given folder is chosen
};

// The positions (ascending) the rule chooses in the group; never all of
// them. The age rules look at each member now: one that cannot be looked at,
// or that is no longer the file the run listed, is never chosen by them.
// Ties stay with the first found. strFolder serves UnderFolder only: when
// every member lies under it, the first stays.
std::vector<int> ChooseInGroup(CopyChoiceRule rule, const CEntryList<FileEntry>& group, const CFolderTable& folders,
                               const CString& strFolder = CString());

// The rule's choice in every group of the last run that still holds two
// members, in place of the choices there were.
void ChooseInEveryGroup(CopyChoiceRule rule, const CRunState& state, CCopyChoices& choices,
                        const CString& strFolder = CString());
