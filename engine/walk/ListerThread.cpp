#include "CListingSource.h"

// The listers: the threads that list folders ahead of the walk, each
// folder into chunks the walk's thread records later.

void CListingSource::ListerMain(size_t nKeptFolders)
{
    try {
        CFolderReader reader(m_strRoot, nKeptFolders);
        CFileFind finder;
        AskDevices(finder);
        size_t nSeen = 0;  // of m_foundFolders, in this lister's copy
        CHandOff::Lock lock = m_handOff.Hold();
        for (;;) {
            if (!m_handOff.Wait(lock, [this, &nSeen] { return nSeen < m_foundFolders.size() || CanClaim(); }))
                break;
            // Every folder found so far is in this thread's copy before it
            // claims one.
            for (; nSeen < m_foundFolders.size(); ++nSeen)
                reader.AddFolder(m_foundFolders[nSeen].first, m_foundFolders[nSeen].second);
            if (!CanClaim())
                continue;
            const uint32_t nFolder = Claim(Owner::Lister, reader);
            lock.unlock();
            const bool bGoOn = ListOnLister(nFolder, reader, finder);
            lock.lock();
            if (!bGoOn)
                break;
        }
        GoneLocked();
    } catch (...) {
        // Only the reader's own copy of the folders can fail here, with no
        // folder claimed: the others (or the walk) list the rest.
        const CHandOff::Lock lock = m_handOff.Hold();
        GoneLocked();
    }
    m_handOff.Wake();
}

// The last lister to go takes the folders found with it: nobody needs
// them any more.
void CListingSource::GoneLocked()
{
    if (--m_nListers == 0) {
        m_bFoundKept = false;
        m_foundFolders.clear();
        m_foundFolders.shrink_to_fit();
    }
}

// Lists one folder on a lister, a chunk at a time, pausing while
// the chunks waiting to be recorded are at their bound (unless the walk is
// waiting for this very folder). False when the thread must stop.
bool CListingSource::ListOnLister(uint32_t nFolder, CFolderReader& reader, CFileFind& finder)
{
    const auto abandon = [this, &finder, nFolder](std::exception_ptr error) {
        finder.Close();
        {
            const CHandOff::Lock lock = m_handOff.Hold();
            if (Batch* pBatch = Find(nFolder)) {
                pBatch->bAbandoned = true;
                pBatch->error = error;
            }
        }
        m_handOff.Wake();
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
            const CHandOff::Lock lock = m_handOff.Hold();
            Batch* pBatch = Find(nFolder);
            if (!pBatch) {
                finder.Close();
                return true;
            }
            pBatch->bStartKnown = true;
            pBatch->start = start;
        }
        m_handOff.Wake();
        if (!start.bStarted)
            return true;
        for (;;) {
            std::unique_ptr<CListingChunk> pChunk;
            {
                const CHandOff::Lock lock = m_handOff.Hold();
                pChunk = TakeSpare();
            }
            while (!pChunk->IsFull() && !pChunk->m_bLast) {
                if (m_handOff.IsStopping())
                    return abandon(nullptr);
                const bool bMore = finder.FindNextFile();
                pChunk->Add(ListedEntry::From(finder, !bMore));
                if (!bMore) {
                    pChunk->m_bLast = true;
                    pChunk->m_nEndError = finder.GetError();
                }
            }
            const bool bLast = pChunk->m_bLast;
            CHandOff::Lock lock = m_handOff.Hold();
            Batch* pBatch = Find(nFolder);
            if (!pBatch) {
                // The walk has gone past it (a folder it had walked already).
                Recycle(std::move(pChunk));
                finder.Close();
                return true;
            }
            pBatch->chunks.push_back(std::move(pChunk));
            ++m_nBufferedChunks;
            m_handOff.Wake();
            if (bLast) {
                finder.Close();
                return true;
            }
            if (!m_handOff.Wait(lock, [this, nFolder] {
                    return m_nBufferedChunks < kMaxChunks || nFolder <= m_nRecording;
                })) {
                lock.unlock();
                return abandon(nullptr);
            }
        }
    } catch (...) {
        return abandon(std::current_exception());
    }
}
