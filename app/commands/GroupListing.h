#pragma once

#include "CEntryList.h"
#include "CString.h"
#include "FileEntry.h"

// The caption naming the group's size: member count and the byte size of its
// first record. The group has at least one record.
CString ListingCaptionFor(const CEntryList<FileEntry>& group);
