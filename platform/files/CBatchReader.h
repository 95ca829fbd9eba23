#pragma once

#include "CReadOnlyFile.h"
#include "DeviceQuestion.h"
#include "FileId.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <utility>

// The first bytes of many files read in two trips to the system: the files
// of a batch are opened at once through io_uring, each descriptor is
// examined (ExamineOpened: a regular file, and the one listed), then the
// ones that pass are read at once, and all are closed. Where the ring's
// reads are not trusted, a file that passed is not read here: its
// descriptor is handed to the caller, so that it is opened only once.
//
// io_uring is only a faster way: the system may refuse it at set-up or at
// any later call, its workers may fail to start, a read may come back
// short. Every such file is left undone (or read here the plain way), so
// the caller reads it file by file with the same result; a ring that
// failed is given up, and the reader from then on says it is unavailable.
// Completions are always taken before a ring is given up; should even
// that fail, TakeBuffersLost says so (once), and the caller must never free
// or reuse the buffers it gave until then (reads may still land in them). A reader
// belongs to the thread that first uses it.
class CBatchReader
{
public:
    static constexpr size_t kMostFiles = 32;

    struct Request
    {
        int nFolderFd = -1;
        const char* pszName = "";
        const FileId* pListed = nullptr; // the file the name must still name
        char* pBuffer = nullptr;
        size_t nCount = 0;

        // Filled in by Read, when bDone:
        bool bDone = false;    // false: not tried; read it file by file
        OpenVerdict verdict = OpenVerdict::Failed;
        int nOpenError = 0;    // when verdict is Failed: the system's error
        FileId id;             // of the file opened, when verdict is Opened
        int nReadError = 0;    // opened, but the read failed
        size_t nGot = 0;       // bytes read: all that was asked, or up to the file's end
        // Not done, but opened and examined (verdict Opened, id) on a file
        // system whose ring reads are not trusted: its descriptor, now the
        // caller's to read and close, and its size then; otherwise -1.
        int nFd = -1;
        uint64_t nSize = 0;
    };

    CBatchReader();
    ~CBatchReader();
    CBatchReader(const CBatchReader&) = delete;
    CBatchReader& operator=(const CBatchReader&) = delete;

    // Asked of each device a file opened lies on: whether the ring's reads
    // can be trusted there. Without it, they are trusted nowhere, and every
    // file that passed is handed over.
    void TrustReadsWhere(DeviceQuestion trustsReads) { m_trustsReads = std::move(trustsReads); }

    bool IsAvailable();
    // Up to kMostFiles requests. keepGoing is asked every few milliseconds
    // while the system works; once it says no, what is in flight is called
    // off and Read returns false, leaving unfinished requests undone.
    bool Read(std::span<Request> requests, const std::function<bool()>& keepGoing);

    // True once after a ring was given up with reads still owed: the
    // buffers of that batch are the ring's for good.
    bool TakeBuffersLost() { return std::exchange(m_bBuffersLost, false); }
    // Gives the ring (and its descriptor) back for good, when the process
    // is short of descriptors; reads go on file by file. False when there
    // was no ring to give back.
    bool GiveUp();

    // For tests: whether readers may use io_uring at all in this process.
    static void Allow(bool bAllowed);

private:
    struct Ring;
    std::unique_ptr<Ring> m_pRing;
    DeviceQuestion m_trustsReads;
    bool m_bTried = false;
    bool m_bBuffersLost = false;
};
