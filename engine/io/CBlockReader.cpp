#include "CBlockReader.h"

#include "LeftToTheSystem.h"
#include "ResourceExhausted.h"
#include "ResourceLimits.h"

#include <algorithm>
#include <cerrno>
#include <memory>

namespace {

// Files whose next block is asked for ahead of their turn once blocks come
// from the disk, so that the disk has many to fetch at once instead of one.
constexpr size_t kFilesAhead = 32;
// Folders kept open for opening their files by name: as many as files,
// since files come in no order of folders and a folder opened again costs
// as much as the file itself.
constexpr int kMostOpenFolders = 8192;
// Descriptors a reader must have to give a second lane its windows.
constexpr int kLaneBudget = 128;

} // namespace

CBlockReader::CBlockReader(const CFolderTable& folders, CDeviceTable& devices, int nBudgetShares,
                           std::function<bool()> keepGoing)
    : m_keepGoing(std::move(keepGoing)), m_devices(devices),
      m_nOpenFileBudget((RaiseOpenFileLimit(), std::max(GetOpenFileBudget() / std::max(nBudgetShares, 1), 1))),
      m_descriptors(folders, static_cast<size_t>(std::clamp(m_nOpenFileBudget, 1, kMostOpenFolders)))
{
    const auto trustsReads = [this](dev_t nDevice, int nFd) {
        return CDeviceTable::PolicyOf(m_devices.KindOf(nDevice, nFd)).bTrustRingReads;
    };
    m_batch.TrustReadsWhere(trustsReads);
    m_lane.TrustReadsWhere(trustsReads);
}

void CBlockReader::Begin(const std::vector<File>& files)
{
    // What a class left open when something thrown cut it short.
    for (OpenFile& file : m_files)
        Close(file);
    m_files.clear();
    m_files.resize(files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        m_files[i].nFolder = files[i].nFolder;
        m_files[i].pszName = files[i].pszName;
        m_files[i].id = files[i].listed;
        m_files[i].bKnown = !(files[i].listed == FileId{});
    }
}

void CBlockReader::End(size_t nKeepBuffer)
{
    for (OpenFile& file : m_files)
        Close(file);
    m_files.clear();
    // A large class can leave a big buffer behind; later classes rarely need it.
    if (m_sideBySide.size() > nKeepBuffer)
        std::vector<char>().swap(m_sideBySide);
}

void CBlockReader::Release(int nFile)
{
    Close(m_files[static_cast<size_t>(nFile)]);
}

void CBlockReader::Close(OpenFile& file)
{
    m_pool.Forget(KeyOf(file));
    file.bFresh = false;
    if (!file.file.IsOpen())
        return;
    file.file.Close();
    file.bReadingOn = false;
    --m_nOpenFiles;
}

// Opens a file in its folder, only if it is still the file it must be.
// Read when it opened; otherwise what kept it from opening.
BlockRead CBlockReader::Open(OpenFile& file)
{
    // Once everything was given back, a second refusal is final: trying
    // again would only reopen the folder just closed.
    bool bMadeRoom = false;
    for (;;) {
        int nError = 0;
        const int nFolderFd = m_descriptors.Get(file.nFolder, nError);
        if (nFolderFd >= 0) {
            if (file.file.OpenListed(nFolderFd, file.pszName, file.bKnown ? &file.id : nullptr))
                break;
            if (file.file.GetVerdict() == OpenVerdict::NotListed)
                return {BlockRead::Outcome::Changed};
            nError = file.file.GetOpenError();
        }
        if (nError == EMFILE || nError == ENFILE) {
            if (!bMadeRoom && MakeRoomForDescriptors()) {
                bMadeRoom = true;
                continue;
            }
            throw CResourceExhausted(nError);
        }
        // Memory running out is no fault of the file's: the run stops for it.
        if (nError == ENOMEM)
            throw CResourceExhausted(ENOMEM);
        return {BlockRead::Outcome::NotOpened, nError};
    }
    if (!file.bKnown) {
        file.id = file.file.GetId();
        file.bKnown = true;
    }
    ++m_nOpenFiles;
    file.bSlow = IsOnSlowFileSystem(file.file);
    return {BlockRead::Outcome::Read};
}

// The system has no descriptor left for us: give back the folders and the
// files this reader holds, and keep fewer files open from now on. False
// when there was nothing to give back.
bool CBlockReader::MakeRoomForDescriptors()
{
    bool bFreed = m_descriptors.CloseAll();
    // The rings hold a descriptor each.
    bFreed = m_batch.GiveUp() || bFreed;
    bFreed = m_lane.GiveUp() || bFreed;
    m_pool.ForgetAll();
    for (OpenFile& file : m_files) {
        bFreed = bFreed || file.file.IsOpen();
        Close(file);
    }
    m_nOpenFileBudget = std::max(1, m_nOpenFileBudget / 2);
    return bFreed;
}

// Reads one block of a file the plain way, opening it if needed. Files
// stay open while the budget allows; the rest are opened for each block.
BlockRead CBlockReader::ReadOne(OpenFile& file, uint64_t nOffset, char* pBuffer, size_t nBlock)
{
    BlockRead queued;
    if (m_pool.IsQueued(KeyOf(file)) && TakeQueued(file, queued))
        return queued;
    if (file.bAheadFailed) {
        file.bAheadFailed = false;
        return {file.aheadOutcome, file.nAheadError};
    }
    if (!file.file.IsOpen()) {
        const BlockRead opened = Open(file);
        if (opened.outcome != BlockRead::Outcome::Read)
            return opened;
    }
    if (nOffset != 0 && !file.bReadingOn) {
        file.file.AdviseReadingToEnd();
        file.bReadingOn = true;
    }
    BlockRead block{BlockRead::Outcome::Read};
    bool bWaited = false;
    try {
        block.nCount = file.file.ReadAt(nOffset, pBuffer, nBlock, bWaited);
    } catch (const CFileException& error) {
        return {BlockRead::Outcome::ReadFailed, error.GetError()};
    }
    block.id = file.id;
    // Blocks asked for ahead are in memory by now whether the disk is slow
    // or not: only the others tell.
    if (!file.bAdvised)
        m_bFromDisk = bWaited;
    file.bAdvised = false;
    if (m_nOpenFiles > m_nOpenFileBudget)
        Close(file);
    return block;
}

// While blocks come from the disk, the files next in line are opened and
// their blocks asked for, up to kFilesAhead. Files opened ahead may go past
// the open-file budget by as much again at most (the budget is half of what
// the process has free). Files before nAdvised were seen to already.
void CBlockReader::AdviseAhead(const std::vector<int>& files, size_t nNext, uint64_t nOffset, size_t nBlock,
                               size_t& nAdvised)
{
    if (!m_bFromDisk)
        return;
    const size_t nEnd = std::min(files.size(), nNext + 1 + kFilesAhead);
    for (nAdvised = std::max(nAdvised, nNext + 1); nAdvised < nEnd; ++nAdvised) {
        OpenFile& file = m_files[static_cast<size_t>(files[nAdvised])];
        if (file.bAheadFailed)
            continue;
        if (file.bSlow)
            continue; // its block is asked for through the pool
        if (!file.file.IsOpen()) {
            if (m_nOpenFiles >= m_nOpenFileBudget + std::min(static_cast<int>(kFilesAhead), m_nOpenFileBudget))
                return;
            const BlockRead opened = Open(file);
            if (opened.outcome != BlockRead::Outcome::Read) {
                file.bAheadFailed = true;
                file.aheadOutcome = opened.outcome;
                file.nAheadError = opened.nError;
                continue;
            }
        }
        file.file.AdviseReadingSoon(nOffset, nBlock);
        file.bAdvised = true;
    }
}

// A batch holds as many files open at once as it reads: keep it within
// the share of descriptors this reader has.
size_t CBlockReader::FirstBlockWindow() const
{
    return std::clamp<size_t>(static_cast<size_t>(m_nOpenFileBudget / 2), 1, CBatchReader::kMostFiles);
}

// A class of many windows has its first blocks read two windows at once,
// where descriptors are plenty: the lane holds a second window's files
// and its own ring.
bool CBlockReader::UsesLane(size_t nFiles) const
{
    return nFiles > 2 * FirstBlockWindow() && m_nOpenFileBudget >= kLaneBudget && m_lane.IsUsable();
}

// A ring that could not be emptied may still write into the buffers it
// was given: they are left to it, never freed or used again, and the
// reading goes on in copies (blocks it still owed are read again, file by
// file, into the copies). Each ring says so once, so each loss costs its
// buffers once.
void CBlockReader::AbandonBuffersIfLost()
{
    const bool bBatchLost = m_batch.TakeBuffersLost();
    const bool bLaneLost = m_lane.TakeBuffersLost();
    if (!bBatchLost && !bLaneLost)
        return;
    // Reads in flight land in the buffers about to be left: they are asked
    // for again, in turn, into the copies.
    m_pool.ForgetAll();
    // A lane still reading writes into the buffers about to be copied: it
    // is called off and waited for first, so that the copies hold what it
    // read (what it left undone is read file by file).
    if (m_lane.IsBusy()) {
        m_lane.Wait([] { return false; });
        m_lane.TakeBuffersLost(); // its buffers are the ones given up here
    }
    for (std::vector<char>* pBuffer : {&m_sideBySide, &m_window}) {
        std::vector<char> copy(*pBuffer);
        LeaveToTheSystem(new std::vector<char>(std::move(*pBuffer)));
        *pBuffer = std::move(copy);
    }
}

bool CBlockReader::ReadInTurn(const std::vector<int>& files, uint64_t nOffset, size_t nBlock, bool bSideBySide,
                              const Take& take)
{
    const bool bFirstBlock = nOffset == 0;
    const bool bLane = bFirstBlock && UsesLane(files.size());
    // First blocks come a window at a time (two with the lane), later ones
    // one at a time, or many at once where latency is the cost.
    const size_t nSlots = bSideBySide ? files.size()
        : bFirstBlock                 ? CFirstBlockReader::SlotsNeeded(FirstBlockWindow(), bLane)
        : m_bAnySlow                  ? kQueueAhead
                                      : 1;
    std::vector<char>& buffer = bSideBySide ? m_sideBySide : m_window;
    if (buffer.size() < nSlots * nBlock)
        buffer.resize(nSlots * nBlock);
    // Looked up at every call: the buffer may be abandoned part-way.
    const auto slotOf = [&buffer, nSlots, nBlock](size_t j) { return buffer.data() + (j % nSlots) * nBlock; };
    const auto fileAt = [&](size_t j) -> OpenFile& { return m_files[static_cast<size_t>(files[j])]; };
    size_t nAdvised = 0;
    const auto readOne = [&](size_t j, char* pSlot) {
        AdviseAhead(files, j, nOffset, nBlock, nAdvised);
        if (m_bAnySlow)
            QueueAhead(files, j, nOffset, nBlock, nSlots, slotOf);
        return ReadOne(fileAt(j), nOffset, pSlot, nBlock);
    };

    // A lane's loss shows only once its window was waited for, which may be
    // as the first-block reader goes: looked at once more after that.
    struct LateLoss
    {
        CBlockReader& reader;
        ~LateLoss()
        {
            // Blocks asked for and not taken (reading stopped part-way) must
            // not land in slots the next call hands out.
            reader.m_pool.ForgetAll();
            try {
                reader.AbandonBuffersIfLost();
            } catch (...) {
                // No memory left even for a copy: the run is ending for it.
            }
        }
    } lateLoss{*this};
    std::unique_ptr<CFirstBlockReader> pFirst;
    if (bFirstBlock) {
        pFirst = std::make_unique<CFirstBlockReader>(
            m_batch, bLane ? &m_lane : nullptr, m_descriptors, files.size(), nBlock, FirstBlockWindow(),
            [&](size_t j) {
                const OpenFile& file = fileAt(j);
                return CFirstBlockReader::File{file.nFolder, file.pszName, file.bKnown ? &file.id : nullptr};
            },
            slotOf, readOne,
            [&](size_t j, int nFd, const FileId& id, uint64_t nSize) { Adopt(fileAt(j), nFd, id, nSize); },
            m_keepGoing);
    }
    for (size_t j = 0; j < files.size(); ++j) {
        if (!m_keepGoing())
            return false;
        BlockRead block;
        if (pFirst) {
            const bool bGot = pFirst->Next(block);
            AbandonBuffersIfLost();
            if (!bGot)
                return false;
        } else {
            block = readOne(j, slotOf(j));
        }
        OpenFile& file = fileAt(j);
        if (block.outcome == BlockRead::Outcome::Read) {
            if (!file.bKnown) {
                file.id = block.id;
                file.bKnown = true;
            }
        } else {
            Close(file);
        }
        take(j, block, slotOf(j));
    }
    return true;
}
