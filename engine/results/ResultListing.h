#pragma once

#include "CEntryFilter.h"

#include <cstdio>

struct CRunState;

// How the groups of a run are written: the console prints them so, and the
// window saves them the same way.
enum class ListingFormat {
    Lines,  // each path on a line, an empty line after each group
    Null,   // each path ends with a NUL, each group with one more
    Json,   // one JSON document: the groups, their size and members
};

// What a JSON document carries after its list, when asked: the totals of
// the groups ("summary") and what the run left out ("excluded").
struct JsonTotals
{
    bool bSummary = false;
    const ExcludedCounts* pExcluded = nullptr;
};

// Writes the run's groups in group-table order. Each group is composed
// whole before it is written, so a group is printed complete or not at
// all. A group left with fewer than two members (its copies moved to the
// trash) is no longer a group of duplicates and is left out. Returns 0, or
// the error number of a write that failed.
int WriteGroupListing(const CRunState& state, ListingFormat format, std::FILE* pOut, const JsonTotals& totals = {});

// Writes a two-folder run's files of folder 2 that have no copy in folder
// 1, in walk order: each full path on a line (Lines), each ending with a
// NUL (Null), or one JSON document {"only_in_2":[members]}. When the list
// was withheld (a folder of folder 1 could not be listed) nothing is
// written, or {"only_in_2":null,"unlisted_folder":"…"} for Json.
int WriteOnlyIn2Listing(const CRunState& state, ListingFormat format, std::FILE* pOut, const JsonTotals& totals = {});
