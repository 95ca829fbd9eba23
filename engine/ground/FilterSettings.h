#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What the user asked a run to leave out: files below a size, and folders
// and files whose name (or path below the folder given) matches a pattern.
struct FilterSettings
{
    // Files smaller than this are left out. Empty files are never grouped
    // whatever it says, so 0 and 1 both mean "keep every file".
    uint64_t nMinSize = 1;
    // Glob patterns as the user wrote them, each checked by
    // CheckExcludePattern before a run takes it.
    std::vector<std::string> patterns;

    bool IsEmpty() const { return nMinSize <= 1 && patterns.empty(); }
};

// What a run left out because the user asked it to. Never a fault: these
// entries are not skipped, they were not wanted.
struct ExcludedCounts
{
    uint64_t nFiles = 0;
    uint64_t nFolders = 0;
};
