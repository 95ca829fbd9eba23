#pragma once

#include "CEntryList.h"
#include "CString.h"
#include "FileEntry.h"

// A group's line in the result list: its member count and the name of its
// first member. The group has at least one member.
CString GroupLineOf(const CEntryList<FileEntry>& group);
