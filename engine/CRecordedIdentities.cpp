/*
 * Looks up the identity (device and inode) of each file in a group once, at construction, and
 * answers later questions from that record without touching the disk.
 */
#include "CRecordedIdentities.h"

#include "SystemCalls.h"

#include <fcntl.h>

CRecordedIdentities::CRecordedIdentities(const CEntryList<FileEntry>& group, const CFolderTable& folders)
{
    for (int i = 0; i < group.GetCount(); ++i) {
        const FileEntry& entry = *group.GetAt(i);
        struct stat st;
        // A symbolic link gives its own identity, not its target's. A file that cannot be examined
        // is left out, so Of returns nullopt for it.
        if (sys::FstatAt(AT_FDCWD, folders.FullPathOf(entry).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            m_ids.emplace(entry.pszName, FileId{st.st_dev, st.st_ino});
    }
}

std::optional<FileId> CRecordedIdentities::Of(const FileEntry& entry) const
{
    return LookedUp(entry);
}

std::optional<FileId> CRecordedIdentities::LookedUp(const FileEntry& entry) const
{
    const auto it = m_ids.find(entry.pszName);
    return it == m_ids.end() ? std::nullopt : std::optional<FileId>(it->second);
}
