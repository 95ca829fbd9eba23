#pragma once

#include "FileId.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

// What an entry of a folder is, examined without following it; a link is
// followed once more only to learn whether it leads to a folder.
struct EntryExamination
{
    int nError = 0;          // why it could not be examined (then nothing else is known)
    bool bDirectory = false; // a folder, or a link to one
    bool bLink = false;
    uint64_t nLength = 0;    // a regular file's only
    FileId id;               // a regular file's only
};

// Examines entries of one folder, given by name relative to the folder's
// descriptor. One by one, each examination is one request to the file
// system, made when asked. Many at once, up to kMostAtOnce requests go to
// the system together through an io_uring ring and are all waited for:
// on a file system where each request is a round trip (FUSE, network
// shares) that costs one trip where one by one costs one each; on a local
// disk it would only add a hand-over to the ring's workers per entry, so
// the caller asks for it only where requests are slow.
//
// The ring is only a faster way: the system may refuse it at set-up or at
// any later call, and whatever it did not answer is examined one by one,
// with the same result. An examiner belongs to the thread that uses it.
class CEntryExaminer
{
public:
    static constexpr size_t kMostAtOnce = 32;

    CEntryExaminer();
    ~CEntryExaminer();
    CEntryExaminer(const CEntryExaminer&) = delete;
    CEntryExaminer& operator=(const CEntryExaminer&) = delete;

    static void ExamineOne(int nFolderFd, const char* pszName, EntryExamination& result);
    // Up to kMostAtOnce names; results[i] is names[i]'s.
    void ExamineMany(int nFolderFd, std::span<const char* const> names, std::span<EntryExamination> results);

    // For tests: whether examiners may use io_uring at all in this process.
    static void Allow(bool bAllowed);

private:
    struct Ring;
    bool HasRing();

    std::unique_ptr<Ring> m_pRing;
    bool m_bTried = false;
};
