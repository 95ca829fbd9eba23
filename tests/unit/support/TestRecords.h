#pragma once

#include "CFolderTable.h"
#include "FileEntry.h"

#include <string>
#include <string_view>

// A record named name in the folder subPath ("a/b", or empty for the root)
// of the table; the folders on the way are added once each.
FileEntry MakeRecord(CFolderTable& folders, std::string_view subPath, std::string_view name, uint64_t nSize,
                     int32_t nState = FileEntry::File);

// "sub/name", or the name alone, for a record of the table.
inline std::string RelativePath(const CFolderTable& folders, const FileEntry& entry)
{
    return folders.RelativePathOf(entry).str();
}
