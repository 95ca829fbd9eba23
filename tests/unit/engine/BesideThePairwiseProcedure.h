#pragma once

#include "CRunState.h"
#include "DetectionRun.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

// A record as a test compares it: where the walk found it and its size.
struct Record
{
    std::string strSubPath;
    std::string strName;
    uint64_t nSize = 0;
    friend bool operator==(const Record&, const Record&) = default;
};

void PrintTo(const Record& record, std::ostream* pOut);

std::vector<Record> Records(const CFolderTable& folders, const CEntryList<FileEntry>& entries);
// The group table of a run, group by group, members in order.
std::vector<std::vector<Record>> GroupTable(const CRunState& state);
void CopyEntries(const CEntryList<FileEntry>& from, CEntryList<FileEntry>& to);
// Readies oracle for the pairwise procedure over the records a run's walk
// listed (walked), with that run's root and folder table.
void PrepareOracle(const CRunState& state, const CEntryList<FileEntry>& walked, CRunState& oracle);

// The engine's whole run over a folder, and the pairwise procedure over the
// records that run's walk listed, read from the same files.
struct RunBesideOracle
{
    RunOutcome outcome = RunOutcome::Refused;
    std::vector<std::vector<Record>> groups;        // the engine's
    std::vector<std::vector<Record>> oracleGroups;  // the pairwise procedure's
    std::vector<SkippedEntry> skipped;              // the first few the engine named
    uint64_t nSkipped = 0;
    size_t nWalked = 0;                             // records the walk listed
};

RunBesideOracle RunBesideThePairwiseProcedure(const CString& strFolder, bool bIncludeSubfolders);

// "path: error text" lines for a failure message.
std::string SkippedText(const RunBesideOracle& run);
