#pragma once

#include "FilterSettings.h"

#include <cstdint>
#include <string>

class CCopyChoices;
struct CRunState;

// The figures that tell what a result is worth cleaning up.
struct ResultSummary
{
    uint64_t nGroups = 0;
    uint64_t nFiles = 0;            // every member of every group
    uint64_t nReclaimableBytes = 0; // each group's size times its copies beyond one
};

// Over the groups a listing writes: those that still hold two members;
// with choices, only those of them the window still lists.
ResultSummary SummarizeGroups(const CRunState& state, const CCopyChoices* pChoices = nullptr);

// The copies chosen in those groups, and the room they take.
struct ChosenSummary
{
    uint64_t nFiles = 0;
    uint64_t nBytes = 0;
};
ChosenSummary SummarizeChoices(const CRunState& state, const CCopyChoices& choices);

// A size for people, in binary units: "512 B", "1.5 KiB", "12.0 MiB".
std::string HumanReadableSize(uint64_t nBytes);

// "N duplicate files in M groups, X bytes (H) reclaimable", and when the
// run left entries out, "; E files and F folders excluded" after it.
std::string SummaryLineOf(const ResultSummary& summary, const ExcludedCounts* pExcluded);
