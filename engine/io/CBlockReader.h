#pragma once

#include "CBatchLane.h"
#include "CBatchReader.h"
#include "CDeviceTable.h"
#include "CFirstBlockReader.h"
#include "CFolderDescriptors.h"
#include "CFolderTable.h"
#include "CReadOnlyFile.h"
#include "CReadPool.h"
#include "FileId.h"

#include <cstdint>
#include <functional>
#include <vector>

// Every block of a listed file that a comparison looks at is read here,
// first blocks and later ones alike, and comes out as a BlockRead: its
// bytes, or why there are none (it could not be opened, and why; it is not
// the file listed, or no longer a regular file; the read failed). How it was
// read (in a batch through the ring, on the second lane, or file by file)
// never shows in the outcome.
//
// Only the file the walk listed under a name is ever read: a file is held
// to the identity it was listed with, or, when the walk saw none, to the
// one it had when first opened. Buffers and open files stay within fixed
// budgets whatever the number of files; when the system runs out of
// descriptors anyway, the reader gives back its own and tries again, and
// only if that fails too does it throw CResourceExhausted. A short read
// before the end of a file is continued; a ring that fails is given up
// and its files read the plain way.
//
// Where a request costs a round trip (the device table says so of the
// file's device: FUSE, network shares), files are opened once, by the
// batch where there is one, and the blocks of the next files in turn are
// read many at once through a pool of plain reads, taken in order.
class CBlockReader
{
public:
    struct File
    {
        uint32_t nFolder;      // in the folder table
        const char* pszName;
        FileId listed{};       // all zero: the walk saw no identity
    };
    // Called in the files' order: the outcome of files[j], and its bytes
    // when it was read. The bytes stay only until the next call, unless
    // the blocks are kept side by side.
    using Take = std::function<void(size_t j, const BlockRead& block, const char* pBytes)>;

    // nBudgetShares: how many readers work at once, each with its share of
    // the files and folders a run may hold open. keepGoing is asked before
    // every file and while the system works on a batch; once it says no,
    // reading stops. devices: the run's, asked for each file's device.
    CBlockReader(const CFolderTable& folders, CDeviceTable& devices, int nBudgetShares,
                 std::function<bool()> keepGoing);

    // The files of the next size class; a file is its index here from now on.
    void Begin(const std::vector<File>& files);
    // Closes every file of the class and lets large buffers go.
    void End(size_t nKeepBuffer);

    // The identity the file is held to: as listed, or as first opened.
    const FileId& IdOf(int nFile) const { return m_files[static_cast<size_t>(nFile)].id; }
    // Closes the file; it is opened again if read again.
    void Release(int nFile);
    // Whether the file lies where each request costs a round trip, so that
    // larger blocks pay: as its device was found once it was opened, as
    // the walk found its device before that (where the walk saw it), or
    // else as the files before it were.
    bool IsLatencyBound(int nFile) const;

    // Reads the block at nOffset of each of files, in order, handing each
    // outcome to take. With bSideBySide, every block stays where it was read
    // (KeptBlock) until the next call. False when keepGoing said stop.
    bool ReadInTurn(const std::vector<int>& files, uint64_t nOffset, size_t nBlock, bool bSideBySide,
                    const Take& take);
    const char* KeptBlock(size_t j, size_t nBlock) const { return m_sideBySide.data() + j * nBlock; }

private:
    struct OpenFile
    {
        uint32_t nFolder = 0;
        const char* pszName = "";
        CReadOnlyFile file;
        FileId id;                 // the file it must be: as listed, or as first opened
        bool bKnown = false;       // id is set
        bool bReadingOn = false;   // open and read past its first block: told to read ahead
        bool bAdvised = false;     // its next block was asked for ahead of its turn
        bool bAheadFailed = false; // opening it ahead of its turn failed, so:
        BlockRead::Outcome aheadOutcome = BlockRead::Outcome::NotOpened;
        int nAheadError = 0;
        bool bSlow = false;        // on a file system where latency is the cost
        bool bFresh = false;       // handed over open by a batch, its first block not asked for yet
    };

    BlockRead Open(OpenFile& file);
    bool MakeRoomForDescriptors();
    BlockRead ReadOne(OpenFile& file, uint64_t nOffset, char* pBuffer, size_t nBlock);
    void AdviseAhead(const std::vector<int>& files, size_t nNext, uint64_t nOffset, size_t nBlock,
                     size_t& nAdvised);
    void Close(OpenFile& file);
    int KeyOf(const OpenFile& file) const { return static_cast<int>(&file - m_files.data()); }
    void Adopt(OpenFile& file, int nFd, const FileId& id, uint64_t nSize);
    bool IsOnSlowFileSystem(const CReadOnlyFile& file);
    bool TakeQueued(OpenFile& file, BlockRead& block);
    void QueueAhead(const std::vector<int>& files, size_t nNext, uint64_t nOffset, size_t nBlock, size_t nSlots,
                    const std::function<char*(size_t)>& slotOf);
    size_t FirstBlockWindow() const;
    bool UsesLane(size_t nFiles) const;
    void AbandonBuffersIfLost();

    std::function<bool()> m_keepGoing;
    CDeviceTable& m_devices;
    std::vector<OpenFile> m_files;
    std::vector<char> m_sideBySide; // a block per file, for blocks kept side by side
    std::vector<char> m_window;     // slots reused as the files go by
    int m_nOpenFiles = 0;
    bool m_bFromDisk = false;       // the last block read unasked had to come from the disk
    bool m_bAnySlow = false;        // a file was on a file system where latency is the cost
    int m_nOpenFileBudget;
    CFolderDescriptors m_descriptors;
    CBatchReader m_batch;
    // Where latency is the cost: the files next in turn whose blocks are
    // asked for at once, beyond the pool's threads so that none waits for work.
    static constexpr size_t kQueueAhead = 2 * CReadPool::kThreads;
    CBatchLane m_lane; // after the buffers it reads into: it is stopped first
    CReadPool m_pool;  // likewise: after the buffers and the files it reads
};
