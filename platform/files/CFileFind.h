#pragma once

#include "CEntryExaminer.h"
#include "CString.h"
#include "DeviceQuestion.h"
#include "FileId.h"

#include <cstdint>
#include <dirent.h>
#include <utility>
#include <vector>

// Directory search. A search either lists every entry of one folder
// (FindAllIn) or finds the single entry a path names (FindFile). In both,
// FindNextFile makes the next match current and says whether another one
// follows, so a loop sees the last match after it returns false.
//
// A link to a folder is reported as a folder (and as a link, so that a walk
// can leave it alone); a link to anything else, and a dangling link, as a
// file of size 0. Special files have size 0 too. Nothing here limits the
// length of a name or a path.
//
// Where the owner says so of the folder's device (a file system that
// answers every request with a round trip: FUSE, network shares), the
// entries are read a bounded run ahead and examined many at once;
// otherwise one at a time as they are read. Either way each comes out as
// it was examined, in the order the folder lists them.
class CFileFind
{
public:
    CFileFind() = default;
    ~CFileFind();
    CFileFind(const CFileFind&) = delete;
    CFileFind& operator=(const CFileFind&) = delete;

    // Starts listing the folder nFolderFd names (the descriptor stays the
    // caller's). Fails when the folder cannot be read or is empty;
    // GetError then says why (0 for an empty folder).
    bool FindAllIn(int nFolderFd);
    // The same for the folder a path names.
    bool FindAllIn(const CString& strFolder);
    // Starts a search for the entry strPath names (links followed). Fails,
    // with GetError set, when the path names nothing.
    bool FindFile(const CString& strPath);

    bool FindNextFile();
    // Valid until the next FindNextFile, FindFile, FindAllIn or Close.
    const CString& GetFileName() const;
    bool IsDots() const;
    bool IsDirectory() const;
    bool IsLink() const;
    uint64_t GetLength() const;
    // Identity of the current match as examined (a regular file's only;
    // zero otherwise).
    const FileId& GetFileId() const;
    // Why the current match could not be examined (its size and kind are
    // then unknown: it shows as a file of size 0); 0 when it could.
    int GetMatchError() const;

    // Why the search could not start, or why the listing stopped before
    // its end; 0 when neither happened.
    int GetError() const { return m_nError; }

    // Identity of the folder being listed; false for a single-entry search.
    bool GetFolderId(FileId& id) const;

    void Close();

    // Asked as each listing starts, of the folder's device: whether its
    // entries are examined many at once. Without it, one at a time.
    void ExamineManyAtOnceWhere(DeviceQuestion manyAtOnce) { m_manyAtOnce = std::move(manyAtOnce); }

private:
    struct Match
    {
        CString strName;
        bool bValid = false;
        bool bDots = false;
        bool bDirectory = false;
        bool bLink = false;
        int nError = 0;
        uint64_t nLength = 0;
        FileId id;
    };

    bool ReadNextFromFolder(Match& match);
    bool ReadAhead();
    bool NeedsExamining(const dirent& entry, Match& match) const;
    static void Take(const EntryExamination& examined, Match& match);
    bool ExaminesManyAtOnce();

    DIR* m_pDir = nullptr;
    bool m_bHasFolderId = false;
    FileId m_folderId;
    Match m_current;
    Match m_pending;
    int m_nError = 0;

    // Examining many at once: the entries read ahead, the next to hand out,
    // and whether the folder has no more.
    bool m_bManyAtOnce = false;
    std::vector<Match> m_ahead;
    size_t m_nNextAhead = 0;
    bool m_bListed = false;
    CEntryExaminer m_examiner;
    DeviceQuestion m_manyAtOnce;
};
