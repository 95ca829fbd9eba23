#pragma once

#include "CEntryList.h"
#include "CFolderTable.h"
#include "FileEntry.h"
#include "FileId.h"

#include <optional>
#include <unordered_map>

// The identity (device, inode) of each record of a group, as the run's
// record gives it: what a file must still be before anything is done to it.
//
// Records do not carry their identity yet, so for now it is looked up once,
// when the group is shown (a file replaced before that is not noticed; one
// replaced after it is). The one line of Of() is what changes when they do.
class CRecordedIdentities
{
public:
    CRecordedIdentities(const CEntryList<FileEntry>& group, const CFolderTable& folders);

    // Nothing when the file could not be looked at.
    std::optional<FileId> Of(const FileEntry& entry) const;

private:
    std::optional<FileId> LookedUp(const FileEntry& entry) const;

    // Each record's name is stored once in the folder table, so its address
    // names the record.
    std::unordered_map<const char*, FileId> m_ids;
};
