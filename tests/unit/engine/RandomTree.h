#pragma once

#include "CTempTree.h"

#include <string>
#include <vector>

// A random folder tree under "root" of a temp tree, built from a seed: files
// of few sizes and few contents, so many share a size and many are
// identical; differences at the first byte, around the first 4096 bytes, at
// 4 MiB and at the last byte; hard links, links to files, links to folders
// inside the tree (cycles included) and to a folder outside it; in one tree
// of five, names of 255 bytes of Japanese text and folders nested past
// PATH_MAX.
struct RandomTree
{
    bool bIncludeSubfolders = true;
    // Files to remove once the walk has listed them (relative to the temp tree).
    std::vector<std::string> doomed;
    // "root" and the folders made inside it, relative to the temp tree.
    std::vector<std::string> folders;
};

// nOutsidePercent: how many files land in "outside", next to "root" (a
// folder 2 that shares contents with it).
RandomTree BuildRandomTree(CTempTree& tree, unsigned nSeed, int nOutsidePercent = 10);
