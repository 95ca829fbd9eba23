#include "CListingSource.h"

#include "ResourceExhausted.h"

#include <chrono>
#include <stdexcept>
#include <system_error>

namespace {

// How far the listings may run ahead of the folder being recorded: in
// folders, and in chunks of entries waiting to be recorded.
constexpr uint32_t kFoldersAhead = 64;
constexpr size_t kMaxChunks = 32;

// How long the walk's thread waits before it lets the window answer and
// looks at the cancel signal again.
constexpr std::chrono::milliseconds kIdleInterval{10};

} // namespace

CListingSource::CListingSource(const CString& strRoot, bool bLookAhead, std::function<bool()> idle)
    : m_strRoot(strRoot), m_idle(std::move(idle)), m_reader(strRoot), m_bLookAhead(bLookAhead)
{
    if (!m_bLookAhead)
        return;
    try {
        m_bListerGone = false;
        m_lister = std::thread(&CListingSource::ListerMain, this);
    } catch (const std::system_error&) {
        // No second thread to be had: the walk lists every folder itself.
        m_bListerGone = true;
        m_bLookAhead = false;
    }
}

CListingSource::~CListingSource()
{
    StopLookingAhead();
}

void CListingSource::AddFolder(uint32_t nParent, const char* pszStoredName)
{
    m_reader.AddFolder(nParent, pszStoredName);
    {
        std::lock_guard lock(m_mutex);
        ++m_nFolders;
        if (m_bListerGone)
            return;
        m_newFolders.emplace_back(nParent, pszStoredName);
    }
    m_listerWake.notify_one();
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

uint32_t CListingSource::Claim(Owner owner)
{
    m_batches.push_back(Batch(owner));
    return m_nNextClaim++;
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

std::optional<ListingStart> CListingSource::Start(uint32_t nFolder)
{
    m_pLive->Close();
    m_bLive = false;
    m_nEndError = 0;
    m_nInChunk = 0;
    std::unique_lock lock(m_mutex);
    Recycle(std::move(m_pChunk));
    DropBatchesBefore(nFolder);
    m_nRecording = nFolder;
    m_listerWake.notify_one();
    if (nFolder == m_nNextClaim) {
        Claim(Owner::Walk);
        lock.unlock();
        m_bLive = true;
        return StartLive(nFolder);
    }
    for (;;) {
        Batch& batch = m_batches.front();
        if (batch.bAbandoned) {
            // Nothing of it was recorded: list it from the start.
            m_nBufferedChunks -= batch.chunks.size();
            for (auto& pChunk : batch.chunks)
                Recycle(std::move(pChunk));
            batch = Batch(Owner::Walk);
            lock.unlock();
            m_bLive = true;
            return StartLive(nFolder);
        }
        if (batch.bStartKnown)
            return batch.start;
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
        std::unique_lock lock(m_mutex);
        Recycle(std::move(m_pChunk));
        Batch& batch = m_batches.front();
        if (!batch.chunks.empty()) {
            m_pChunk = std::move(batch.chunks.front());
            batch.chunks.pop_front();
            --m_nBufferedChunks;
            m_nInChunk = 0;
            m_listerWake.notify_one();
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
bool CListingSource::WaitOrListAhead(std::unique_lock<std::mutex>& lock)
{
    if (m_bLookAhead && m_nBufferedChunks < kMaxChunks) {
        if (m_bAheadOpen)
            return ListAheadChunk(lock);
        if (CanClaim()) {
            StartAhead(lock);
            return IdleUnlocked(lock);
        }
    }
    m_walkWake.wait_for(lock, kIdleInterval);
    return IdleUnlocked(lock);
}

bool CListingSource::IdleUnlocked(std::unique_lock<std::mutex>& lock)
{
    lock.unlock();
    const bool bGoOn = m_idle();
    lock.lock();
    return bGoOn;
}

// Starts the next folder ahead on this thread. What fails here is not the
// walk's failure yet: the folder is marked to be listed again when the
// walk reaches it.
void CListingSource::StartAhead(std::unique_lock<std::mutex>& lock)
{
    const uint32_t nFolder = Claim(Owner::Walk);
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
    batch.bEnded = !start.bStarted;
    m_bAheadOpen = start.bStarted;
    m_nAheadFolder = nFolder;
}

// Lists up to a chunk of the folder started ahead, letting the idle
// function have its say after each entry, as a listing for the record
// would: a cancel or the window waits no longer here than there.
bool CListingSource::ListAheadChunk(std::unique_lock<std::mutex>& lock)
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
        batch.bEnded = true;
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

void CListingSource::StopLookingAhead()
{
    {
        std::lock_guard lock(m_mutex);
        m_bLookAhead = false;
        m_bStopping = true;
    }
    m_listerWake.notify_all();
    if (m_lister.joinable())
        m_lister.join();
    std::lock_guard lock(m_mutex);
    if (m_bAheadOpen) {
        m_pAhead->Close();
        if (Batch* pBatch = Find(m_nAheadFolder))
            pBatch->bAbandoned = true;
        m_bAheadOpen = false;
    }
}

void CListingSource::ListerMain()
{
    try {
        CFolderReader reader(m_strRoot);
        CFileFind finder;
        std::vector<std::pair<uint32_t, const char*>> newFolders;
        std::unique_lock lock(m_mutex);
        while (!m_bStopping) {
            newFolders.swap(m_newFolders);
            for (const auto& [nParent, pszName] : newFolders)
                reader.AddFolder(nParent, pszName);
            newFolders.clear();
            if (!CanClaim()) {
                m_listerWake.wait(lock);
                continue;
            }
            const uint32_t nFolder = Claim(Owner::Lister);
            lock.unlock();
            const bool bGoOn = ListOnLister(nFolder, reader, finder);
            lock.lock();
            if (!bGoOn)
                break;
        }
        m_bListerGone = true;
    } catch (...) {
        // Only the reader's own copy of the folders can fail here, before
        // any folder was claimed: the walk lists the rest itself.
        std::lock_guard lock(m_mutex);
        m_bListerGone = true;
    }
    m_walkWake.notify_one();
}

// Lists one folder on the second thread, a chunk at a time, pausing while
// the chunks waiting to be recorded are at their bound (unless the walk is
// waiting for this very folder). False when the thread must stop.
bool CListingSource::ListOnLister(uint32_t nFolder, CFolderReader& reader, CFileFind& finder)
{
    const auto abandon = [this, &finder, nFolder](std::exception_ptr error) {
        finder.Close();
        {
            std::lock_guard lock(m_mutex);
            if (Batch* pBatch = Find(nFolder)) {
                pBatch->bAbandoned = true;
                pBatch->error = error;
            }
        }
        m_walkWake.notify_one();
        return false;
    };
    try {
        finder.Close();
        const ListingStart start = reader.Start(nFolder, finder);
        // Out of descriptors even after giving its own back: this thread
        // steps aside, and its descriptors go back as it ends.
        if (start.IsOutOfDescriptors())
            return abandon(nullptr);
        {
            std::lock_guard lock(m_mutex);
            Batch* pBatch = Find(nFolder);
            if (!pBatch) {
                finder.Close();
                return true;
            }
            pBatch->bStartKnown = true;
            pBatch->start = start;
            pBatch->bEnded = !start.bStarted;
        }
        m_walkWake.notify_one();
        if (!start.bStarted)
            return true;
        for (;;) {
            std::unique_ptr<CListingChunk> pChunk;
            {
                std::lock_guard lock(m_mutex);
                pChunk = TakeSpare();
            }
            while (!pChunk->IsFull() && !pChunk->m_bLast) {
                if (m_bStopping.load(std::memory_order_relaxed))
                    return abandon(nullptr);
                const bool bMore = finder.FindNextFile();
                pChunk->Add(ListedEntry::From(finder, !bMore));
                if (!bMore) {
                    pChunk->m_bLast = true;
                    pChunk->m_nEndError = finder.GetError();
                }
            }
            const bool bLast = pChunk->m_bLast;
            std::unique_lock lock(m_mutex);
            Batch* pBatch = Find(nFolder);
            if (!pBatch) {
                // The walk has gone past it (a folder it had walked already).
                Recycle(std::move(pChunk));
                finder.Close();
                return true;
            }
            pBatch->chunks.push_back(std::move(pChunk));
            ++m_nBufferedChunks;
            pBatch->bEnded = bLast;
            m_walkWake.notify_one();
            if (bLast) {
                finder.Close();
                return true;
            }
            m_listerWake.wait(lock, [this, nFolder] {
                return m_bStopping || m_nBufferedChunks < kMaxChunks || nFolder <= m_nRecording;
            });
            if (m_bStopping) {
                lock.unlock();
                return abandon(nullptr);
            }
        }
    } catch (...) {
        return abandon(std::current_exception());
    }
}
