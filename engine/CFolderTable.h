#pragma once

#include "CString.h"
#include "FileEntry.h"
#include "FileId.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

// Every folder a run has walked, each once (its parent and its name), and
// the bytes of every name the run's records carry. Records hold a pointer
// to their name and the index of their folder; full paths are built only
// when someone asks for one. Stored names never move.
class CFolderTable
{
public:
    static constexpr uint32_t kRoot = 0;

    explicit CFolderTable(CString strRoot);
    CFolderTable(const CFolderTable&) = delete;
    CFolderTable& operator=(const CFolderTable&) = delete;
    ~CFolderTable();

    // The root folder as the user gave it.
    const CString& Root() const { return m_strRoot; }

    // Keeps a copy of the name; the copy ends with a NUL. Throws
    // CResourceExhausted when memory is short.
    const char* StoreName(std::string_view name);
    // Adds a folder walked inside nParent, named by a stored name.
    uint32_t AddFolder(uint32_t nParent, const char* pszStoredName);

    uint32_t GetCount() const { return static_cast<uint32_t>(m_folders.size()); }
    uint32_t ParentOf(uint32_t nFolder) const { return m_folders[nFolder].nParent; }
    const char* NameOf(uint32_t nFolder) const { return m_folders[nFolder].pszName; }

    // The folder's path relative to the root: names joined by '/', empty for
    // the root itself.
    CString SubPathOf(uint32_t nFolder) const;
    // The folder's full path: the root joined with its relative path.
    CString FolderPathOf(uint32_t nFolder) const;
    // Full path of a name in a folder: root, relative folder and name,
    // joined by '/'.
    CString FullPathOf(uint32_t nFolder, std::string_view name) const;
    CString FullPathOf(const FileEntry& entry) const { return FullPathOf(entry.nFolder, entry.pszName); }
    // "sub/name", or the name alone for an entry in the root.
    CString RelativePathOf(const FileEntry& entry) const;

    // Records keep a short number for the device of the file they name;
    // a run meets few devices. FileEntry::kNoDevice once the numbers run
    // out: such a record can never be shown to be the file it names.
    uint16_t NumberDevice(dev_t nDevice);
    // The identity the walk saw for a record; false when it has none.
    bool IdOf(const FileEntry& entry, FileId& id) const;

private:
    struct Folder
    {
        uint32_t nParent;
        const char* pszName;
    };

    void AppendSubPath(uint32_t nFolder, CString& strOut) const;
    char* AllocateNameRoom(size_t nBytes);

    CString m_strRoot;
    std::vector<Folder> m_folders;
    std::vector<dev_t> m_devices;
    uint16_t m_nLastDevice = 0;
    std::vector<char*> m_chunks;
    size_t m_nChunkUsed = 0;
    size_t m_nChunkSize = 0;
};

// Joins a folder and a relative path with one '/', whether or not the
// folder text already ends with one ("/" itself, say).
CString JoinPath(const CString& strFolder, std::string_view relative);

// The folders and names of one run, shared by its work list and, later, by
// the group table made from it, which may outlive the next run's start.
using FolderTablePtr = std::shared_ptr<CFolderTable>;
