#pragma once

#include "CString.h"
#include "FileId.h"

#include <cstdint>
#include <dirent.h>

// Directory search. A search either lists every entry of one folder
// (FindAllIn) or finds the single entry a path names (FindFile). In both,
// FindNextFile makes the next match current and says whether another one
// follows, so a loop sees the last match after it returns false.
//
// A link to a folder is reported as a folder; a link to anything else, and a
// dangling link, as a file of size 0. Special files have size 0 too.
class CFileFind
{
public:
    CFileFind() = default;
    ~CFileFind();
    CFileFind(const CFileFind&) = delete;
    CFileFind& operator=(const CFileFind&) = delete;

    // Starts listing strFolder. Fails when the pattern "folder/*" would not
    // fit the path limit, or the folder cannot be opened or is empty.
    bool FindAllIn(const CString& strFolder);
    // Starts a search for the entry strPath names (links followed). Fails
    // when the path does not fit the path limit or names nothing.
    bool FindFile(const CString& strPath);

    bool FindNextFile();
    // Valid until the next FindNextFile, FindFile, FindAllIn or Close.
    const CString& GetFileName() const;
    bool IsDots() const;
    bool IsDirectory() const;
    uint64_t GetLength() const;

    // Identity of the folder being listed; false for a single-entry search.
    bool GetFolderId(FileId& id) const;

    void Close();

private:
    struct Match
    {
        CString strName;
        bool bValid = false;
        bool bDots = false;
        bool bDirectory = false;
        uint64_t nLength = 0;
    };

    bool ReadNextFromFolder(Match& match);
    void Classify(const dirent& entry, Match& match) const;

    DIR* m_pDir = nullptr;
    Match m_current;
    Match m_pending;
};
