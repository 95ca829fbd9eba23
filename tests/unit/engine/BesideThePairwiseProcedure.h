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

// Full paths of a list's records, and of every group's members: with two
// folders, a file of each may have the same path below its folder.
std::vector<std::string> PathsOf(const CFolderTable& folders, const CEntryList<FileEntry>& list);
std::vector<std::vector<std::string>> GroupPaths(const CRunState& state);

// The engine's whole run over two folders (subfolders included), and the
// pairwise procedure over the records that run's walk listed.
struct TwoFolderRunBesideOracle
{
    RunOutcome outcome = RunOutcome::Refused;
    std::vector<std::vector<std::string>> groups;        // the engine's
    std::vector<std::vector<std::string>> oracleGroups;  // the pairwise procedure's
    std::vector<std::string> onlyIn2;
    std::vector<std::string> oracleOnlyIn2;
    uint64_t nSkipped = 0;
    size_t nWalked = 0;
};

TwoFolderRunBesideOracle RunTwoFoldersBesideThePairwiseProcedure(const CString& strFolder1, const CString& strFolder2);

// "path: error text" lines for a failure message.
std::string SkippedText(const RunBesideOracle& run);
