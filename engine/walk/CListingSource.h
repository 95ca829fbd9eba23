#pragma once

#include "CDeviceTable.h"
#include "CFileFind.h"
#include "CFolderReader.h"
#include "CHandOff.h"
#include "CListingChunk.h"

#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The listings of a walk's folders, handed to the walk one folder after
// another in the order the folders were found, entry by entry.
//
// With look-ahead, listers (threads of their own) list the folders found
// but not yet reached, a bounded distance ahead, into chunks; the walk's
// own thread records those, lists a folder itself when no lister has
// started it, and lists ahead too while it would otherwise wait. How many
// listers go is the device table's to say, from the devices the listings
// have met so far (a lister on a machine with a second core; several once
// a folder lies where each request is a round trip, whatever the cores,
// be it the root or a mount below it), and grows as they meet more.
// Whoever
// lists a folder, its entries come out as one listing of it would give
// them. The listers only ever touch the file system and this
// object's own state; the walk's thread is the one that waits, and between
// waits it calls the idle function given (false stops the wait: the walk
// is cancelled).
//
// Out of descriptors, the look-ahead is stopped for good, so that its
// descriptors come back, and the folder is opened once more; only if that
// fails too does the walk's thread give up (CResourceExhausted).
class CListingSource
{
public:
    // bSubfolders: the walk goes into subfolders (otherwise nobody lists
    // ahead); bSecondThread: the machine has a second core. Every folder's
    // device goes into devices as its listing starts.
    CListingSource(const CString& strRoot, bool bSubfolders, bool bSecondThread, CDeviceTable& devices,
                   std::function<bool()> idle);
    ~CListingSource();
    CListingSource(const CListingSource&) = delete;
    CListingSource& operator=(const CListingSource&) = delete;

    // The walk found the folder numbered next (the root is 0) in nParent.
    void AddFolder(uint32_t nParent, const char* pszStoredName);

    // Starts nFolder, the next folder in order after the last one started;
    // the entries of the one before that were not asked for are dropped.
    // nParent and the stored name say which folder the walk means by the
    // number; whoever lists it must have numbered it alike, or the walk
    // stops (std::logic_error) rather than file one folder's entries under
    // another's name. Empty when the idle function stopped the wait.
    std::optional<ListingStart> Start(uint32_t nFolder, uint32_t nParent, const char* pszStoredName);
    // The next entry of a folder that started; false when the idle function
    // stopped the wait. After the last entry, EndError says why the listing
    // stopped short (0 when it did not).
    bool Next(ListedEntry& entry);
    int EndError() const { return m_nEndError; }

private:
    // How far the listings may run ahead of the folder being recorded: in
    // folders, and in chunks of entries waiting to be recorded.
    static constexpr uint32_t kFoldersAhead = 64;
    static constexpr size_t kMaxChunks = 32;

    enum class Owner { Walk, Lister };
    struct Batch
    {
        explicit Batch(Owner ownerIn) : owner(ownerIn) {}
        Owner owner;
        // The folder as its lister numbered it (the root: none).
        uint32_t nParent = 0;
        const char* pszName = nullptr;
        bool bStartKnown = false;
        ListingStart start;
        std::deque<std::unique_ptr<CListingChunk>> chunks;
        bool bAbandoned = false;   // will not be finished: list it again
        std::exception_ptr error;  // what abandoned it, if anything was thrown
    };

    // Under m_handOff's lock.
    Batch* Find(uint32_t nFolder);
    bool CanClaim() const;
    uint32_t Claim(Owner owner, const CFolderReader& reader);
    std::unique_ptr<CListingChunk> TakeSpare();
    void Recycle(std::unique_ptr<CListingChunk> pChunk);
    void DropBatchesBefore(uint32_t nFolder);

    ListingStart StartLive(uint32_t nFolder);
    bool WaitOrListAhead(CHandOff::Lock& lock);
    bool IdleUnlocked(CHandOff::Lock& lock);
    void StartAhead(CHandOff::Lock& lock);
    bool ListAheadChunk(CHandOff::Lock& lock);
    void StartListers(unsigned nListers, unsigned nOfAll);
    void StartListersWanted();
    void AskDevices(CFileFind& finder);
    void StopLookingAhead();
    static void CheckSameFolder(uint32_t nFolder, const Batch& batch, uint32_t nParent, const char* pszStoredName);

    void ListerMain(size_t nKeptFolders);
    void GoneLocked();
    bool ListOnLister(uint32_t nFolder, CFolderReader& reader, CFileFind& finder);

    CString m_strRoot;
    CDeviceTable& m_devices;
    std::function<bool()> m_idle;

    // The walk's thread only.
    CFolderReader m_reader;
    CFileFind m_finders[2];
    CFileFind* m_pLive = &m_finders[0];   // lists the current folder, when the walk lists it itself
    CFileFind* m_pAhead = &m_finders[1];  // lists a folder ahead, a chunk at a time
    bool m_bAheadOpen = false;
    uint32_t m_nAheadFolder = 0;
    bool m_bLive = false;                 // the current folder's rest comes from m_pLive
    std::unique_ptr<CListingChunk> m_pChunk;
    size_t m_nInChunk = 0;
    int m_nEndError = 0;

    bool m_bSubfolders;
    bool m_bSecondThread;

    unsigned m_nListersStarted = 0;

    // Shared with the listers, under m_handOff's lock.
    bool m_bLookAhead;
    unsigned m_nListers = 0;       // listers still going
    // The folders found after the root, for the listers' copies: each
    // lister knows how many it has seen. Kept from the start, since a
    // lister may start late, until the last lister ends (then no other
    // starts: m_bFoundKept).
    std::vector<std::pair<uint32_t, const char*>> m_foundFolders;
    bool m_bFoundKept;
    uint32_t m_nFolders = 1;       // folders found, the root included
    uint32_t m_nNextClaim = 0;     // no folder from here on is being listed
    uint32_t m_nRecording = 0;     // the folder the walk is at
    uint32_t m_nFirstBatch = 0;    // m_batches[0] is this folder's
    std::deque<Batch> m_batches;   // folders m_nFirstBatch .. m_nNextClaim - 1
    size_t m_nBufferedChunks = 0;
    std::vector<std::unique_ptr<CListingChunk>> m_spareChunks;

    // The listers; stopped and joined by StopLookingAhead, at the latest
    // from the destructor.
    CHandOff m_handOff;
};
