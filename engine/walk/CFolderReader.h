#pragma once

#include "CFileFind.h"
#include "CFolderDescriptors.h"
#include "CFolderTable.h"
#include "FileId.h"

#include <cstdint>

// How a folder's listing began.
struct ListingStart
{
    bool bStarted = false;  // the folder was opened and its first entry read
    int nError = 0;         // why not: opening or reading it failed (0 for neither)
    bool bHasId = false;    // the folder's identity could be read
    FileId id;

    bool IsOutOfDescriptors() const;
};

// What one thread needs to list a walk's folders: its own copy of the
// folders found so far (parents and names only; the names stay where the
// walk stored them) and its own descriptors, so that two threads can list
// folders side by side without sharing either.
class CFolderReader
{
public:
    // Of the folders' descriptors, at most nKeptFolders are kept open
    // beside the root's.
    static constexpr size_t kKeptFolders = 64;
    explicit CFolderReader(const CString& strRoot, size_t nKeptFolders = kKeptFolders);

    // Adds the folder numbered next, found inside nParent; the name must
    // stay where it is for as long as the reader lives.
    void AddFolder(uint32_t nParent, const char* pszStoredName) { m_folders.AddFolder(nParent, pszStoredName); }
    uint32_t GetCount() const { return m_folders.GetCount(); }
    // The folder nFolder was found in, and the name it was stored under;
    // none past the folders added.
    uint32_t ParentOf(uint32_t nFolder) const { return nFolder < GetCount() ? m_folders.ParentOf(nFolder) : 0; }
    const char* NameOf(uint32_t nFolder) const { return nFolder < GetCount() ? m_folders.NameOf(nFolder) : nullptr; }

    // Starts listing nFolder with finder. Out of descriptors, the kept ones
    // are given back and the folder is tried once more.
    ListingStart Start(uint32_t nFolder, CFileFind& finder);

private:
    CFolderTable m_folders;
    CFolderDescriptors m_descriptors;
};
