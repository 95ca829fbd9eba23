#pragma once

#include "CString.h"
#include "FileId.h"

#include <optional>
#include <string>
#include <unordered_map>

class CTrashMounts;

// The desktop's trash, as the freedesktop.org trash specification lays it
// out: the user's own trash under the data folder for files on that mount,
// and a trash at the top of any other mount, a bind mount included
// ($topdir/.Trash/$uid when an administrator provided .Trash, else
// $topdir/.Trash-$uid). A file only ever changes folders inside its own
// mount (one rename), so nothing is copied and nothing is deleted: the trash
// is the way back.

enum class TrashStatus {
    Moved,      // in the trash, with its .trashinfo
    NotTheFile, // the entry the rename took was not the file asked for; put back
    Failed,     // not moved: nError says why
};

struct TrashMove
{
    TrashStatus status = TrashStatus::Failed;
    int nError = 0;          // for Failed: the system's error number
    CString strTrashFolder;  // the trash it went to, or the one that failed
    CString strTrashedPath;  // where the file is now, when it is in the trash
};

class CFreedesktopTrash
{
public:
    // $XDG_DATA_HOME when it is set to an absolute path, else ~/.local/share.
    static CString UserDataFolder();

    explicit CFreedesktopTrash(CString strDataFolder = UserDataFolder());
    // Waits for what DeferSyncs left to the system.
    ~CFreedesktopTrash();
    CFreedesktopTrash(const CFreedesktopTrash&) = delete;
    CFreedesktopTrash& operator=(const CFreedesktopTrash&) = delete;
    CFreedesktopTrash& operator=(CFreedesktopTrash&& other) noexcept;

    // For many moves in a row: a .trashinfo is no longer waited for on its
    // own before its file moves; SyncDeferred waits for all of them at once
    // (one flush of each file system used). Until then a crash can leave a
    // moved file's .trashinfo empty: the file itself is in the trash whole,
    // only where it came from is lost.
    void DeferSyncs(bool bDefer) { m_bDeferSyncs = bDefer; }
    // Returns 0, or the error of a flush that failed.
    int SyncDeferred();

    // Moves the entry pszName of the folder open as nFolderFd into the trash
    // of the file system that holds it, provided it is the file id names.
    // The entry is checked again after the rename, so a file swapped in at
    // the last moment is put back where it was, not trashed in its place.
    TrashMove Move(int nFolderFd, const char* pszName, const FileId& id);

    // The user's own trash folder (its files/ and info/ inside).
    CString HomeTrashFolder() const;

private:
    struct Trash
    {
        CString strFolder;    // holds files/ and info/
        CString strTopFolder; // the mount's top folder; empty for the home trash
    };

    std::optional<Trash> FindTrash(const CTrashMounts& mounts, const CString& strFileFolder, int& nError,
                                   CString& strTried);

    CString m_strDataFolder;
    // By trash and name: the attempt after the last name this trash took.
    std::unordered_map<std::string, int> m_nextAttempt;
    bool m_bDeferSyncs = false;
    // By info folder: a descriptor on the file system of infos not yet synced.
    std::unordered_map<std::string, int> m_unsynced;
};
