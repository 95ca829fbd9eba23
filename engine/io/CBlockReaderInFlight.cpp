// The block reader where each request is a round trip (FUSE, network
// shares): files a batch opened are read through the descriptors it
// handed over, and the blocks of the files next in turn are asked for at
// once through the pool, then taken in order.

#include "CBlockReader.h"

#include <algorithm>

bool CBlockReader::IsOnSlowFileSystem(const CReadOnlyFile& file)
{
    const DeviceKind kind = m_devices.KindOf(file.GetId().dev, file.GetDescriptor());
    const bool bSlow = CDeviceTable::PolicyOf(kind).bReadsInFlight;
    m_bAnySlow = m_bAnySlow || bSlow;
    return bSlow;
}

bool CBlockReader::IsLatencyBound(int nFile) const
{
    const OpenFile& file = m_files[static_cast<size_t>(nFile)];
    if (file.file.IsOpen())
        return file.bSlow;
    if (file.bKnown)
        if (const std::optional<DeviceKind> kind = m_devices.KnownKindOf(file.id.dev))
            return CDeviceTable::PolicyOf(*kind).bReadsInFlight;
    return m_bAnySlow;
}

// A file a batch opened and examined, on a file system whose ring reads
// are not trusted: read through that descriptor rather than opened again.
void CBlockReader::Adopt(OpenFile& file, int nFd, const FileId& id, uint64_t nSize)
{
    CReadOnlyFile handed;
    handed.Adopt(nFd, file.pszName, id, nSize);
    if (file.file.IsOpen())
        return; // opened ahead of the batch already: the one handed over closes
    file.file = std::move(handed);
    if (!file.bKnown) {
        file.id = id;
        file.bKnown = true;
    }
    file.bAheadFailed = false;
    ++m_nOpenFiles;
    file.bSlow = IsOnSlowFileSystem(file.file);
    file.bFresh = true;
}

// A block asked for ahead through the pool, once it is in. False when it
// was dropped before it was read: it is then read in turn.
bool CBlockReader::TakeQueued(OpenFile& file, BlockRead& block)
{
    // The countdown moves and the window answers while the file system
    // works; once reading is to stop, the host is left alone (a run that
    // kept talking to it would never look stuck), and the reads not yet
    // begun are dropped.
    bool bGoOn = true;
    const CReadPool::Result result = m_pool.Take(KeyOf(file), [&] {
        if (bGoOn && !m_keepGoing()) {
            bGoOn = false;
            m_pool.DropQueuedBut(KeyOf(file));
        }
    });
    if (result.bDropped)
        return false;
    block = {BlockRead::Outcome::Read};
    if (result.nError != 0) {
        block = {BlockRead::Outcome::ReadFailed, result.nError};
    } else {
        block.nCount = result.nGot;
        block.id = file.id;
    }
    if (m_nOpenFiles > m_nOpenFileBudget)
        Close(file);
    return true;
}

// Where latency is the cost, the blocks of the open files next in turn are
// asked for at once, each into the slot it will be taken from; slots are
// never shared by two files in flight. A first block is asked for only of
// a file a batch just handed over: the others are the batch's to open.
void CBlockReader::QueueAhead(const std::vector<int>& files, size_t nNext, uint64_t nOffset, size_t nBlock,
                              size_t nSlots, const std::function<char*(size_t)>& slotOf)
{
    const size_t nEnd = std::min({files.size(), nNext + nSlots, nNext + kQueueAhead});
    for (size_t k = nNext; k < nEnd; ++k) {
        OpenFile& file = m_files[static_cast<size_t>(files[k])];
        if (!file.bSlow || !file.file.IsOpen() || (nOffset == 0 && !file.bFresh) || m_pool.IsQueued(KeyOf(file)))
            continue;
        if (!m_pool.Queue(KeyOf(file), file.file, nOffset, slotOf(k), nBlock))
            return; // no thread to be had: read in turn
        file.bFresh = false;
    }
}
