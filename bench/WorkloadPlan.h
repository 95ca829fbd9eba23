#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One file to write. Its bytes are the random stream of nContentSeed, with
// at most one byte changed (xor nPatchXor at nPatchOffset), so files of one
// seed differ exactly where the plan says. Sparse files hold only zeros and
// are made without writing data: nothing ever reads them.
struct PlannedFile
{
    std::string strPath;          // relative to the tree's root
    uint64_t nSize = 0;
    uint64_t nContentSeed = 0;
    uint64_t nPatchOffset = 0;
    uint8_t nPatchXor = 0;        // 0: no change
    bool bSparse = false;
    // Bytes a finder must read before this file is told apart from every
    // other file of its size, when the plan knows it (0: it does not, and the
    // first block is assumed to do).
    uint64_t nDistinctAfter = 0;
};

// A second name for something already planned: a hard link to a file, or a
// symbolic link holding strTarget as written (relative to the link's folder).
struct PlannedLink
{
    std::string strPath;
    std::string strTarget;
    bool bHard = false;
};

struct WorkloadPlan
{
    std::vector<std::string> folders; // relative, parents before children
    std::vector<PlannedFile> files;
    std::vector<PlannedLink> links;   // made after all files
};

// Makes the plan of a named workload; false when the name is unknown.
// nScale shrinks or grows the file counts (and the big files' size).
bool PlanWorkload(const std::string& strName, uint64_t nSeed, double nScale, WorkloadPlan& plan);

// The names PlanWorkload knows, for the usage text.
const char* WorkloadNames();
