#pragma once

#include "CDeviceTable.h"
#include "CEntryFilter.h"
#include "CEntryList.h"
#include "CFolderTable.h"
#include "CSkippedEntries.h"
#include "CancelSignal.h"
#include "FileEntry.h"
#include "IRunHost.h"
#include "OnlyIn2Proof.h"

#include <vector>

// Lists the root folder of the table and, with bIncludeSubfolders, every
// folder below it, breadth-first in the order the folders were found: one
// record in the work list and one result line per entry; each folder walked
// gets its place in the table. Folders are opened relative to the folder
// that holds them, so depth and name length set no limit. A link to a
// folder keeps its record and line but is not listed (what it points to
// may lie outside the tree); a folder reached a second time is not listed
// again. Every folder that cannot be listed to its end and every entry that
// cannot be examined goes into skipped. Returns false when the cancel
// signal stopped it (after the report). Throws CResourceExhausted when a
// record cannot be stored.
//
// With bSecondThread, a second thread lists folders ahead of the records;
// once a folder lies on a file system where each request is a round trip
// (the root or any below it), several do, with or without bSecondThread. Nothing the walk records,
// shows or reports depends on them, and they have ended when WalkFolder
// returns, however it returns.
bool WalkFolder(IRunHost& host, CCancelSignal& cancel, CFolderTable& folders, bool bIncludeSubfolders,
                CEntryList<FileEntry>& entries, CSkippedEntries& skipped, bool bSecondThread);

// A folder a walk listed, by identity and by its number in the table.
struct ListedFolder
{
    FileId id;
    uint32_t nFolder;
};

// Where a walk starts: a root of the folder table. A walk over folder 2
// carries on the count of files found that folder 1's walk showed.
struct WalkRoot
{
    uint32_t nFolder = CFolderTable::kRoot;
    bool bIncludeSubfolders = false;
    int nFilesBefore = 0;                     // in: found before; out: found in all
    std::vector<ListedFolder>* pListed = nullptr; // out, when given: every folder listed
    COnlyIn2Proof* pProof = nullptr;           // out, when given: folders not listed or searched
    // What the user asked to leave out, and the count of what was. An
    // excluded folder is not entered; an excluded entry gets no record.
    const CEntryFilter* pFilter = nullptr;
    ExcludedCounts* pExcluded = nullptr;
    // The run's devices, filled in as the walk meets them; without it, the
    // walk keeps a table of its own.
    CDeviceTable* pDevices = nullptr;
};

// The same walk from any root of the table; appends to entries.
bool WalkFolder(IRunHost& host, CCancelSignal& cancel, CFolderTable& folders, WalkRoot& root,
                CEntryList<FileEntry>& entries, CSkippedEntries& skipped, bool bSecondThread);

// Drops every record of size 0: folders, empty files, links to files and
// folders that could not be listed.
void RemoveZeroSizeEntries(CEntryList<FileEntry>& entries);
