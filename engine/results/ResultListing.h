#pragma once

#include "FilterSettings.h"

#include <atomic>
#include <cstdio>
#include <vector>

struct CRunState;

// How the groups of a run are written: the console prints them so, and the
// window saves them the same way.
enum class ListingFormat {
    Lines,  // each path on a line, an empty line after each group
    Null,   // each path ends with a NUL, each group with one more
    Json,   // one JSON document: the groups, their size and members
};

// How names are written: as the bytes they are (a pipe, a file), or for a
// screen (a terminal), where a name must not move, hide or reorder text:
// escaped as PrintableText does, or with \u escapes in JSON.
enum class NameForm {
    Exact,
    ForScreen,
};

// What a JSON document carries after its list, when asked: a two-folder
// run's files only in folder 2 ("only_in_2", once the run has made that
// list), the totals of the groups ("summary") and what the run left out
// ("excluded").
struct JsonTotals
{
    bool bSummary = false;
    const ExcludedCounts* pExcluded = nullptr;
    bool bOnlyIn2 = false;
};

// The groups a listing leaves out, by index: the window saves only the
// lines it still shows. By default none.
struct ListingScope
{
    std::vector<bool> leftOut;
    bool IsLeftOut(int nGroup) const
    {
        return nGroup >= 0 && static_cast<size_t>(nGroup) < leftOut.size() && leftOut[static_cast<size_t>(nGroup)];
    }
};

// What a listing writer returns when it stopped because pStopRequested
// was set: never an error number.
inline constexpr int kListingStopped = -1;

// Writes the run's groups in group-table order. Each group is composed
// whole before it is written, so a group is printed complete or not at
// all. A group left with fewer than two members (its copies moved to the
// trash) is no longer a group of duplicates and is left out. Once
// *pStopRequested is set (the console asked to end while its reader is
// slow), no further group is begun: what was written ends, a JSON document
// closed with its list alone, and kListingStopped is returned. Otherwise
// returns 0, or the error number of a write that failed.
int WriteGroupListing(const CRunState& state, ListingFormat format, std::FILE* pOut, const JsonTotals& totals = {},
                      const ListingScope& scope = {}, NameForm names = NameForm::Exact,
                      const std::atomic<bool>* pStopRequested = nullptr);

// Writes a two-folder run's files of folder 2 that have no copy in folder
// 1, in walk order: each full path on a line (Lines), each ending with a
// NUL (Null), or one JSON document {"only_in_2":[members]}. When the list
// was withheld (a folder of folder 1 could not be listed) nothing is
// written, or {"only_in_2":null,"unlisted_folder":"…"} for Json. Stops
// between two files as WriteGroupListing does between two groups.
int WriteOnlyIn2Listing(const CRunState& state, ListingFormat format, std::FILE* pOut, const JsonTotals& totals = {},
                        NameForm names = NameForm::Exact, const std::atomic<bool>* pStopRequested = nullptr);
