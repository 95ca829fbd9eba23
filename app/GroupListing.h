#pragma once

#include "CEntryList.h"
#include "CString.h"
#include "FileEntry.h"

// What the group detail window shows and opens for the records of a group.

// "subfolder/name" for a record below the root, the name alone in the root.
CString ListingLineFor(const FileEntry& entry);

// The caption naming the group's size: member count and the byte size of its
// first record. The group has at least one record.
CString ListingCaptionFor(const CEntryList<FileEntry>& group);

// The folder that holds the record.
CString FolderOf(const CString& strRoot, const FileEntry& entry);
