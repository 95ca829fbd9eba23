#pragma once

#include "CTempTree.h"

#include <set>
#include <string>

// Folders nested to paths of over 10,000 bytes under "top", names of 255
// bytes of Japanese text, and two groups of copies: one deep, one that
// spans the depth. Paths are relative to the tree's root.
struct DeepTree
{
    std::string strDeep;                  // the deepest folder
    std::set<std::set<std::string>> groups;
};

DeepTree MakeDeepTree(CTempTree& tree);
