#pragma once

#include "CHandOff.h"
#include "CReadOnlyFile.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <unordered_map>
#include <vector>

// Plain reads of open files, many at once: for file systems where every
// request costs a round trip (FUSE, network shares) and io_uring's reads
// are not to be trusted, a few threads each wait on one read, so that the
// file system has as many requests in flight. A read is queued in pieces
// of at most kPiece bytes; each piece continues its own short reads at the
// right offset (CReadOnlyFile::ReadAt), and a read's count is that of its
// pieces up to the first that came back short.
//
// The threads are the workers of one hand-off, started with the first read
// queued and stopped and joined with the pool. The reader's thread owns the
// files and buffers named: a file is never closed, nor a buffer reused,
// while a read of it is queued (Forget first).
class CReadPool
{
public:
    static constexpr size_t kThreads = 16;
    static constexpr size_t kPiece = 1024 * 1024;

    struct Result
    {
        size_t nGot = 0;
        int nError = 0; // the system's error, when a piece failed
        bool bDropped = false; // a piece was dropped before it began: nothing to go by
    };

    CReadPool() = default;
    ~CReadPool() { m_handOff.StopAndJoin(); }
    CReadPool(const CReadPool&) = delete;
    CReadPool& operator=(const CReadPool&) = delete;

    // Queues a read of nCount bytes at nOffset of file into pBuffer, known
    // by nKey until taken or forgotten. False when no thread could be had:
    // nothing was queued, and the caller reads it itself.
    bool Queue(int nKey, const CReadOnlyFile& file, uint64_t nOffset, char* pBuffer, size_t nCount);
    bool IsQueued(int nKey) const { return m_jobs.contains(nKey); }
    // Waits for the read of nKey, calling tick every hand-off tick while it
    // goes on. What a piece threw other than a read error is thrown here.
    Result Take(int nKey, const std::function<void()>& tick);
    // Drops the pieces of nKey not started, and waits for the others.
    void Forget(int nKey);
    // Drops every piece not started, and waits for the others.
    void ForgetAll();
    // Drops the pieces not started of every read but nKey's; from tick too.
    void DropQueuedBut(int nKey);

private:
    struct Piece
    {
        int nKey;
        size_t nIndex; // within its read
        const CReadOnlyFile* pFile;
        uint64_t nOffset;
        char* pBuffer;
        size_t nCount;
    };
    struct Job
    {
        std::vector<Result> pieces;
        std::vector<size_t> asked;
        size_t nLeft = 0;    // pieces queued or running
        size_t nRunning = 0;
        bool bDropped = false;
        std::exception_ptr error;
    };

    bool StartThreads();
    void Serve();
    void DropQueued(const std::function<bool(const Piece&)>& which);
    template <typename Ready>
    void WaitFor(CHandOff::Lock& lock, Ready ready, const std::function<void()>& tick);

    // Shared with the threads, under m_handOff:
    std::deque<Piece> m_queue;
    std::unordered_map<int, Job> m_jobs;

    CHandOff m_handOff; // last: its threads are joined before the rest goes
};
