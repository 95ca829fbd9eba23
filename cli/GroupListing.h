#pragma once

#include <cstdio>

struct CRunState;

// How the console front end writes the groups of a run.
enum class ListingFormat {
    Lines,  // each path on a line, an empty line after each group
    Null,   // each path ends with a NUL, each group with one more
    Json,   // one JSON document: the groups, their size and members
};

// Writes the run's groups in group-table order. Each group is composed
// whole before it is written, so a group is printed complete or not at
// all. Returns 0, or the error number of a write that failed.
int WriteGroupListing(const CRunState& state, ListingFormat format, std::FILE* pOut);
