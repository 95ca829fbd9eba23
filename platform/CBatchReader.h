#pragma once

#include "FileId.h"

#include <cstddef>
#include <memory>
#include <span>

// The start of many small files read in one trip to the system: for each
// file, its kind and identity are looked up by name, it is opened in its
// folder, read from its first byte and closed, all the
// files of a batch at once through io_uring. Where the system refuses
// io_uring (an old kernel, a sandbox), IsAvailable says so and the caller
// reads file by file. A reader belongs to the thread that first uses it.
class CBatchReader
{
public:
    static constexpr size_t kMostFiles = 32;

    struct Request
    {
        int nFolderFd = -1;
        const char* pszName = "";
        char* pBuffer = nullptr;
        size_t nCount = 0;

        // Filled in by Read:
        int nOpenError = 0;    // could not be looked up or opened: the system's error
        bool bRegular = false; // looked up and opened, and a regular file
        FileId id;
        size_t nGot = 0;       // bytes read, when bRegular and nReadError is 0
        int nReadError = 0;    // opened, but the read failed
        bool bDone = false;    // false: not tried (no room, or the ring failed); read it another way
    };

    CBatchReader();
    ~CBatchReader();
    CBatchReader(const CBatchReader&) = delete;
    CBatchReader& operator=(const CBatchReader&) = delete;

    bool IsAvailable();
    // Up to kMostFiles requests.
    void Read(std::span<Request> requests);

    // For tests: whether readers may use io_uring at all in this process.
    static void Allow(bool bAllowed);

private:
    struct Ring;
    std::unique_ptr<Ring> m_pRing;
    bool m_bTried = false;
};
