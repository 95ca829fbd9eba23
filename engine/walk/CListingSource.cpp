#include "CListingSource.h"

#include "ResourceExhausted.h"

#include <algorithm>
#include <stdexcept>

CListingSource::CListingSource(const CString& strRoot, bool bSubfolders, bool bSecondThread, CDeviceTable& devices,
                               std::function<bool()> idle)
    : m_strRoot(strRoot), m_devices(devices), m_idle(std::move(idle)), m_reader(strRoot), m_bSubfolders(bSubfolders),
      m_bSecondThread(bSecondThread), m_bLookAhead(false), m_bFoundKept(bSubfolders)
{
    for (CFileFind& finder : m_finders)
        AskDevices(finder);
}

// A listing examines its folder's entries many at once where the device
// table says so of the folder's device; asking enters the device there.
void CListingSource::AskDevices(CFileFind& finder)
{
    finder.ExamineManyAtOnceWhere([this](dev_t nDevice, int nFd) {
        return CDeviceTable::PolicyOf(m_devices.KindOf(nDevice, nFd)).bExamineManyAtOnce;
    });
}

// Each lister keeps its share of one reader's descriptors (nOfAll: the
// listers there will be), so that the listers together hold about as many
// as one lister alone would.
void CListingSource::StartListers(unsigned nListers, unsigned nOfAll)
{
    const size_t nKeptFolders = std::max<size_t>(1, CFolderReader::kKeptFolders / nOfAll);
    for (unsigned i = 0; i < nListers; ++i) {
        {
            const CHandOff::Lock lock = m_handOff.Hold();
            ++m_nListers;
        }
        if (!m_handOff.Start([this, nKeptFolders] { ListerMain(nKeptFolders); })) {
            const CHandOff::Lock lock = m_handOff.Hold();
            --m_nListers;
            break;
        }
        ++m_nListersStarted;
    }
    // Without a lister the walk lists every folder itself.
    {
        const CHandOff::Lock lock = m_handOff.Hold();
        m_bLookAhead = m_nListers > 0;
    }
    m_handOff.Wake();
}

CListingSource::~CListingSource()
{
    StopLookingAhead();
}

void CListingSource::AddFolder(uint32_t nParent, const char* pszStoredName)
{
    m_reader.AddFolder(nParent, pszStoredName);
    {
        const CHandOff::Lock lock = m_handOff.Hold();
        ++m_nFolders;
        if (!m_bFoundKept)
            return;
        m_foundFolders.emplace_back(nParent, pszStoredName);
    }
    m_handOff.Wake();
}

CListingSource::Batch* CListingSource::Find(uint32_t nFolder)
{
    if (nFolder < m_nFirstBatch || nFolder - m_nFirstBatch >= m_batches.size())
        return nullptr;
    return &m_batches[nFolder - m_nFirstBatch];
}

// Only folders after the one the walk is at: that one, if nobody has
// started it, the walk lists itself (the root among them).
bool CListingSource::CanClaim() const
{
    return m_bLookAhead && m_nNextClaim > m_nRecording && m_nNextClaim < m_nFolders
        && m_nNextClaim - m_nRecording <= kFoldersAhead && m_nBufferedChunks < kMaxChunks;
}

// The folder is numbered as the reader that will list it numbers it: the
// walk checks that number against its own when the folder comes up.
uint32_t CListingSource::Claim(Owner owner, const CFolderReader& reader)
{
    Batch batch(owner);
    batch.nParent = reader.ParentOf(m_nNextClaim);
    batch.pszName = reader.NameOf(m_nNextClaim);
    m_batches.push_back(std::move(batch));
    return m_nNextClaim++;
}

// Two numberings of the walk's folders (the walk's table, and the copies
// the listings are made from) agree only as long as every folder found is
// handed to both, in the same order. Should one side ever leave a folder
// out that the other keeps, entries would be recorded under the wrong
// folder: the walk stops instead.
void CListingSource::CheckSameFolder(uint32_t nFolder, const Batch& batch, uint32_t nParent,
                                     const char* pszStoredName)
{
    if (nFolder == 0)
        return;
    if (batch.nParent != nParent || batch.pszName != pszStoredName)
        throw std::logic_error("the walk and its listings number folders differently");
}

std::unique_ptr<CListingChunk> CListingSource::TakeSpare()
{
    if (m_spareChunks.empty())
        return std::make_unique<CListingChunk>();
    std::unique_ptr<CListingChunk> pChunk = std::move(m_spareChunks.back());
    m_spareChunks.pop_back();
    pChunk->Clear();
    return pChunk;
}

void CListingSource::Recycle(std::unique_ptr<CListingChunk> pChunk)
{
    if (pChunk && m_spareChunks.size() < kMaxChunks)
        m_spareChunks.push_back(std::move(pChunk));
}

void CListingSource::DropBatchesBefore(uint32_t nFolder)
{
    while (!m_batches.empty() && m_nFirstBatch < nFolder) {
        Batch& batch = m_batches.front();
        m_nBufferedChunks -= batch.chunks.size();
        for (auto& pChunk : batch.chunks)
            Recycle(std::move(pChunk));
        if (m_bAheadOpen && m_nAheadFolder == m_nFirstBatch) {
            m_pAhead->Close();
            m_bAheadOpen = false;
        }
        m_batches.pop_front();
        ++m_nFirstBatch;
    }
}

std::optional<ListingStart> CListingSource::Start(uint32_t nFolder, uint32_t nParent, const char* pszStoredName)
{
    m_pLive->Close();
    m_bLive = false;
    m_nEndError = 0;
    m_nInChunk = 0;
    CHandOff::Lock lock = m_handOff.Hold();
    Recycle(std::move(m_pChunk));
    DropBatchesBefore(nFolder);
    m_nRecording = nFolder;
    m_handOff.Wake();
    if (nFolder == m_nNextClaim) {
        Claim(Owner::Walk, m_reader);
        CheckSameFolder(nFolder, m_batches.back(), nParent, pszStoredName);
        lock.unlock();
        m_bLive = true;
        const ListingStart start = StartLive(nFolder);
        StartListersWanted();
        return start;
    }
    CheckSameFolder(nFolder, m_batches.front(), nParent, pszStoredName);
    for (;;) {
        Batch& batch = m_batches.front();
        if (batch.bAbandoned) {
            // Nothing of it was recorded: list it from the start.
            m_nBufferedChunks -= batch.chunks.size();
            for (auto& pChunk : batch.chunks)
                Recycle(std::move(pChunk));
            Batch again(Owner::Walk);
            again.nParent = batch.nParent;
            again.pszName = batch.pszName;
            batch = std::move(again);
            lock.unlock();
            m_bLive = true;
            return StartLive(nFolder);
        }
        if (batch.bStartKnown) {
            const ListingStart start = batch.start;
            lock.unlock();
            StartListersWanted();
            return start;
        }
        if (!WaitOrListAhead(lock))
            return std::nullopt;
    }
}

bool CListingSource::Next(ListedEntry& entry)
{
    for (;;) {
        if (m_pChunk && m_nInChunk < m_pChunk->GetCount()) {
            entry = m_pChunk->At(m_nInChunk++);
            if (entry.bLast)
                m_nEndError = m_pChunk->m_nEndError;
            return true;
        }
        if (m_bLive) {
            const bool bMore = m_pLive->FindNextFile();
            entry = ListedEntry::From(*m_pLive, !bMore);
            if (!bMore)
                m_nEndError = m_pLive->GetError();
            return true;
        }
        CHandOff::Lock lock = m_handOff.Hold();
        Recycle(std::move(m_pChunk));
        Batch& batch = m_batches.front();
        if (!batch.chunks.empty()) {
            m_pChunk = std::move(batch.chunks.front());
            batch.chunks.pop_front();
            --m_nBufferedChunks;
            m_nInChunk = 0;
            m_handOff.Wake();
            continue;
        }
        if (batch.bAbandoned) {
            // Part of it may be recorded already: it cannot be listed
            // again, so what stopped the listing stops the walk.
            if (batch.error)
                std::rethrow_exception(batch.error);
            throw std::logic_error("a folder's listing was abandoned half-way");
        }
        if (batch.owner == Owner::Walk && m_bAheadOpen && m_nAheadFolder == m_nRecording) {
            // Listed ahead by this thread, which goes on with the rest.
            std::swap(m_pLive, m_pAhead);
            m_bAheadOpen = false;
            m_bLive = true;
            continue;
        }
        if (!WaitOrListAhead(lock))
            return false;
    }
}

// Lists ahead rather than wait, where the bounds allow it; either way the
// idle function has its say before this returns (false: stop waiting).
bool CListingSource::WaitOrListAhead(CHandOff::Lock& lock)
{
    if (m_bLookAhead && m_nBufferedChunks < kMaxChunks) {
        if (m_bAheadOpen)
            return ListAheadChunk(lock);
        if (CanClaim()) {
            StartAhead(lock);
            return IdleUnlocked(lock);
        }
    }
    // Woken when the lister hands something over; every tick besides, for
    // the idle function.
    m_handOff.WaitOrTick(lock, [] { return false; });
    return IdleUnlocked(lock);
}

bool CListingSource::IdleUnlocked(CHandOff::Lock& lock)
{
    lock.unlock();
    const bool bGoOn = m_idle();
    lock.lock();
    return bGoOn;
}

// Starts the next folder ahead on this thread. What fails here is not the
// walk's failure yet: the folder is marked to be listed again when the
// walk reaches it.
void CListingSource::StartAhead(CHandOff::Lock& lock)
{
    const uint32_t nFolder = Claim(Owner::Walk, m_reader);
    lock.unlock();
    ListingStart start;
    bool bFailed = false;
    try {
        m_pAhead->Close();
        start = m_reader.Start(nFolder, *m_pAhead);
    } catch (...) {
        bFailed = true;
    }
    lock.lock();
    Batch& batch = *Find(nFolder);
    if (bFailed || start.IsOutOfDescriptors()) {
        batch.bAbandoned = true;
        m_pAhead->Close();
        return;
    }
    batch.bStartKnown = true;
    batch.start = start;
    m_bAheadOpen = start.bStarted;
    m_nAheadFolder = nFolder;
}

// Lists up to a chunk of the folder started ahead, letting the idle
// function have its say after each entry, as a listing for the record
// would: a cancel or the window waits no longer here than there.
bool CListingSource::ListAheadChunk(CHandOff::Lock& lock)
{
    const uint32_t nFolder = m_nAheadFolder;
    std::unique_ptr<CListingChunk> pChunk = TakeSpare();
    lock.unlock();
    bool bFailed = false;
    bool bGoOn = true;
    while (bGoOn && !pChunk->IsFull() && !pChunk->m_bLast) {
        try {
            const bool bMore = m_pAhead->FindNextFile();
            pChunk->Add(ListedEntry::From(*m_pAhead, !bMore));
            if (!bMore) {
                pChunk->m_bLast = true;
                pChunk->m_nEndError = m_pAhead->GetError();
            }
        } catch (...) {
            bFailed = true;
            break;
        }
        bGoOn = m_idle();
    }
    lock.lock();
    Batch& batch = *Find(nFolder);
    if (bFailed) {
        batch.bAbandoned = true;
        m_pAhead->Close();
        m_bAheadOpen = false;
        Recycle(std::move(pChunk));
        return bGoOn;
    }
    const bool bLast = pChunk->m_bLast;
    if (pChunk->GetCount() > 0) {
        batch.chunks.push_back(std::move(pChunk));
        ++m_nBufferedChunks;
    }
    if (bLast) {
        m_pAhead->Close();
        m_bAheadOpen = false;
    }
    return bGoOn;
}

ListingStart CListingSource::StartLive(uint32_t nFolder)
{
    ListingStart start = m_reader.Start(nFolder, *m_pLive);
    if (start.IsOutOfDescriptors() && m_bLookAhead) {
        // The listings ahead hold descriptors of their own: give them back
        // and go on with this thread alone.
        StopLookingAhead();
        start = m_reader.Start(nFolder, *m_pLive);
    }
    if (start.IsOutOfDescriptors())
        throw CResourceExhausted(start.nError);
    return start;
}

// As many listers as the devices met so far call for, as each folder
// starts: one on a local disk (with a second core), more once a listing
// met a round-trip device, wherever in the tree. None once the look-ahead
// stopped for good, or its last lister ended (its copies of the folders
// found went with it).
void CListingSource::StartListersWanted()
{
    if (!m_bSubfolders || m_handOff.IsStopping())
        return;
    const unsigned nWanted = m_devices.ListersWanted(m_bSecondThread);
    if (nWanted <= m_nListersStarted)
        return;
    {
        const CHandOff::Lock lock = m_handOff.Hold();
        if (!m_bFoundKept)
            return;
    }
    StartListers(nWanted - m_nListersStarted, nWanted);
}

void CListingSource::StopLookingAhead()
{
    {
        const CHandOff::Lock lock = m_handOff.Hold();
        m_bLookAhead = false;
    }
    m_handOff.StopAndJoin();
    const CHandOff::Lock lock = m_handOff.Hold();
    if (m_bAheadOpen) {
        m_pAhead->Close();
        if (Batch* pBatch = Find(m_nAheadFolder))
            pBatch->bAbandoned = true;
        m_bAheadOpen = false;
    }
}
