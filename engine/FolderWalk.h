#pragma once

#include "CEntryList.h"
#include "CancelSignal.h"
#include "FileEntry.h"
#include "IRunHost.h"

// Lists the root folder and, with bIncludeSubfolders, every folder below it,
// breadth-first in the order the folders were found: one record in the work
// list and one result line per entry. A folder reached a second time through
// a link keeps its record and line but is not listed again, so link cycles
// end. Returns false when the cancel signal stopped it (after the report).
bool WalkFolder(IRunHost& host, CCancelSignal& cancel, const CString& strRoot, bool bIncludeSubfolders,
                CEntryList<FileEntry>& entries);

// Drops every record of size 0: folders, empty files, links to files and
// folders that could not be listed.
void RemoveZeroSizeEntries(CEntryList<FileEntry>& entries);
