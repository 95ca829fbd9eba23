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
//
// A run over two folders has two roots: folder 1's (kRoot) and folder 2's,
// added before folder 2 is walked. Every folder belongs to the side of the
// root it was found under, and so does every record it holds.
class CFolderTable
{
public:
    static constexpr uint32_t kRoot = 0;

    explicit CFolderTable(CString strRoot);
    CFolderTable(const CFolderTable&) = delete;
    CFolderTable& operator=(const CFolderTable&) = delete;
    ~CFolderTable();

    // Adds folder 2's root, as the user gave it; returns its number.
    uint32_t AddSecondRoot(CString strRoot);
    bool HasSecondRoot() const { return m_roots.size() > 1; }
    bool IsRoot(uint32_t nFolder) const { return m_folders[nFolder].nParent == nFolder; }
    // The root path a folder was found under.
    const CString& RootOf(uint32_t nFolder) const { return m_roots[SideOf(nFolder) - 1]; }
    // 1 for folder 1's tree, 2 for folder 2's.
    int SideOf(uint32_t nFolder) const { return m_folders[nFolder].nSide; }
    int SideOf(const FileEntry& entry) const { return SideOf(entry.nFolder); }
    // How many folders lie between the folder and its root (0: the root).
    uint32_t DepthOf(uint32_t nFolder) const;

    // Keeps a copy of the name; the copy ends with a NUL. Throws
    // CResourceExhausted when memory is short.
    const char* StoreName(std::string_view name);
    // Adds a folder walked inside nParent, named by a stored name.
    uint32_t AddFolder(uint32_t nParent, const char* pszStoredName);

    uint32_t GetCount() const { return static_cast<uint32_t>(m_folders.size()); }
    uint32_t ParentOf(uint32_t nFolder) const { return m_folders[nFolder].nParent; }
    const char* NameOf(uint32_t nFolder) const { return m_folders[nFolder].pszName; }

    // The folder's path relative to its root: names joined by '/', empty for
    // a root itself.
    CString SubPathOf(uint32_t nFolder) const;
    // The folder's full path: its root joined with its relative path.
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
        uint32_t nParent;  // itself for a root
        uint8_t nSide;
        const char* pszName;
    };

    void AppendSubPath(uint32_t nFolder, CString& strOut) const;
    char* AllocateNameRoom(size_t nBytes);

    std::vector<CString> m_roots;  // folder 1's, then folder 2's if any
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
