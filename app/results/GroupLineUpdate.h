#pragma once

#include "CEntryList.h"
#include "FileEntry.h"

#include <cstdint>

class CTaggedLineModel;

// Shows a group's new member count on its line, the line tagged nTag; a
// group left with one member is no longer a group of duplicates and loses
// its line.
void ShowGroupChange(CTaggedLineModel& lines, uint32_t nTag, const CEntryList<FileEntry>& group);
