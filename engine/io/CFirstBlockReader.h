#pragma once

#include "CBatchLane.h"
#include "CBatchReader.h"
#include "CFolderDescriptors.h"
#include "FileId.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// What reading one file's block came to.
struct BlockRead
{
    enum class Outcome
    {
        Read,       // nCount bytes: all asked for, or up to the file's end
        NotOpened,  // the system refused to open it (nError)
        Changed,    // not the file listed any more, or no longer a regular file: never read
        ReadFailed, // opened, but the read failed (nError)
    };

    Outcome outcome = Outcome::NotOpened;
    int nError = 0;
    size_t nCount = 0;
    FileId id{}; // Read: the file's identity
};

// Reads the first block of each file of a size class, in the class's
// order, and tells what became of each one, in that order. Underneath,
// files go through the batch reader a window at a time while the system
// allows it (where it opens a file but may not read it, the file is
// handed over, open, to be read in its turn), and the rest through readOne (the caller's file-by-file
// read, with its own budgets and retries); which way a file went never
// shows in its outcome. Given a lane, every other window is read there,
// beside the window read here. Nothing is reported or thrown here: the
// caller turns outcomes into reports and errors on its own thread.
class CFirstBlockReader
{
public:
    struct File
    {
        uint32_t nFolder;
        const char* pszName;
        const FileId* pListed; // null: no identity to hold it to
    };
    using FileOf = std::function<File(size_t nIndex)>;
    using SlotOf = std::function<char*(size_t nIndex)>;
    using ReadOne = std::function<BlockRead(size_t nIndex, char* pSlot)>;
    // Given a descriptor a batch opened and examined but did not read (the
    // ring's reads are not trusted there): the file is readOne's to read
    // through it, in its turn, and to close.
    using Adopt = std::function<void(size_t nIndex, int nFd, const FileId& id, uint64_t nSize)>;

    // nWindow files are read at once at most, twice as many with a lane:
    // slotOf must give each of SlotsNeeded consecutive files room of its
    // own. pLane may be null.
    CFirstBlockReader(CBatchReader& batch, CBatchLane* pLane, CFolderDescriptors& descriptors, size_t nFiles,
                      size_t nBlock, size_t nWindow, FileOf fileOf, SlotOf slotOf, ReadOne readOne,
                      Adopt adopt, std::function<bool()> keepGoing);
    ~CFirstBlockReader();
    CFirstBlockReader(const CFirstBlockReader&) = delete;
    CFirstBlockReader& operator=(const CFirstBlockReader&) = delete;

    static size_t SlotsNeeded(size_t nWindow, bool bLane)
    {
        return std::clamp<size_t>(nWindow, 1, CBatchReader::kMostFiles) * (bLane ? 2 : 1);
    }

    // The next file's outcome, its bytes in its slot. False when keepGoing
    // said stop while a batch was under way.
    bool Next(BlockRead& block);

private:
    // Files [nStart, nEnd) of the class, as requests to a batch reader.
    struct Window
    {
        size_t nStart = 0;
        size_t nEnd = 0;
        std::vector<CBatchReader::Request> requests;
        std::vector<int> requestOf; // per file of the window: its request, or -1
        CFolderDescriptors::HoldId nHold = 0; // while the descriptors its requests name are held
    };

    void NextWindow();
    void Prepare(Window& window, size_t nStart);
    void WaitForLane();
    void Release(Window& window);
    void AdoptOpened(Window& window);
    static BlockRead OutcomeOf(const CBatchReader::Request& request);

    CBatchReader& m_batch;
    CBatchLane* m_pLane;
    CFolderDescriptors& m_descriptors;
    size_t m_nFiles;
    size_t m_nBlock;
    size_t m_nWindow;
    FileOf m_fileOf;
    SlotOf m_slotOf;
    ReadOne m_readOne;
    Adopt m_adopt;
    std::function<bool()> m_keepGoing;

    size_t m_nNext = 0;
    bool m_bStopped = false;
    Window m_current;
    Window m_ahead;            // the lane's window, while it reads it or until its turn
    bool m_bAheadRead = false; // m_ahead is the lane's: read, or being read
};
