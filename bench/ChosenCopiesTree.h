#pragma once

#include "CRunState.h"
#include "CCopyChoices.h"

#include <string>
#include <vector>

// The tree the benchmarks of acting on chosen copies work on: N groups of M
// identical 4 KiB files (each group its own bytes, in a folder of its own),
// and the records a run would have made of it, every member but the first
// of each group chosen.
struct Options
{
    int nGroups = 2500;
    int nMembers = 5;
    bool bSameNames = true;  // every group's files named alike (m0, m1...), as copies in backups are
    std::string folder;
};

std::string MemberName(const Options& options, int g, int m);
std::string GroupName(int g);

// Writes the tree and reads it back (the page cache is then warm); returns
// the paths of the copies to act on.
std::vector<std::string> WriteTree(const Options& options, const std::string& tree);

// The records a run would have made of the tree: one group per folder.
void RecordTree(const Options& options, const std::string& tree, FolderTablePtr& pFolders, CRunState& state,
                CCopyChoices& choices);
