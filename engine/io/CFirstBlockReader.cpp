#include "CFirstBlockReader.h"

#include <algorithm>
#include <utility>

CFirstBlockReader::CFirstBlockReader(CBatchReader& batch, CBatchLane* pLane, CFolderDescriptors& descriptors,
                                     size_t nFiles, size_t nBlock, size_t nWindow, FileOf fileOf, SlotOf slotOf,
                                     ReadOne readOne, Adopt adopt, std::function<bool()> keepGoing)
    : m_batch(batch),
      m_pLane(pLane),
      m_descriptors(descriptors),
      m_nFiles(nFiles),
      m_nBlock(nBlock),
      m_nWindow(std::clamp<size_t>(nWindow, 1, CBatchReader::kMostFiles)),
      m_fileOf(std::move(fileOf)),
      m_slotOf(std::move(slotOf)),
      m_readOne(std::move(readOne)),
      m_adopt(std::move(adopt)),
      m_keepGoing(std::move(keepGoing))
{
}

CFirstBlockReader::~CFirstBlockReader()
{
    // The lane may still be reading into the caller's slots, through
    // descriptors held for it: call it off and wait. Holds left open by
    // something thrown part-way are released too.
    if (m_bAheadRead && m_pLane->IsBusy()) {
        try {
            m_pLane->Wait([] { return false; });
        } catch (...) {
            // Its window is not wanted any more, nor what it met.
        }
    }
    AdoptOpened(m_ahead);
    Release(m_ahead);
    Release(m_current);
}

// Every descriptor a batch handed over goes to the caller at once, whether
// or not its file is ever read, so that none is left open.
void CFirstBlockReader::AdoptOpened(Window& window)
{
    for (size_t nAt = 0; nAt < window.requestOf.size(); ++nAt) {
        const int nRequest = window.requestOf[nAt];
        if (nRequest < 0 || window.requests[static_cast<size_t>(nRequest)].nFd < 0)
            continue;
        CBatchReader::Request& request = window.requests[static_cast<size_t>(nRequest)];
        m_adopt(window.nStart + nAt, std::exchange(request.nFd, -1), request.id, request.nSize);
    }
}

void CFirstBlockReader::Release(Window& window)
{
    if (window.nHold != 0)
        m_descriptors.Release(std::exchange(window.nHold, 0));
}

bool CFirstBlockReader::Next(BlockRead& block)
{
    if (m_nNext >= m_current.nEnd && !m_bStopped)
        NextWindow();
    if (m_bStopped)
        return false;
    const size_t nIndex = m_nNext++;
    const int nRequest = m_current.requestOf.empty() ? -1 : m_current.requestOf[nIndex - m_current.nStart];
    if (nRequest >= 0 && m_current.requests[static_cast<size_t>(nRequest)].bDone) {
        block = OutcomeOf(m_current.requests[static_cast<size_t>(nRequest)]);
        return true;
    }
    // The file-by-file read may give descriptors back to make room, so
    // the lane must have none in flight by then.
    WaitForLane();
    if (m_bStopped)
        return false;
    block = m_readOne(nIndex, m_slotOf(nIndex));
    return true;
}

BlockRead CFirstBlockReader::OutcomeOf(const CBatchReader::Request& request)
{
    BlockRead block;
    if (request.verdict == OpenVerdict::NotListed) {
        block.outcome = BlockRead::Outcome::Changed;
    } else if (request.verdict == OpenVerdict::Failed) {
        block.outcome = BlockRead::Outcome::NotOpened;
        block.nError = request.nOpenError;
    } else if (request.nReadError != 0) {
        block.outcome = BlockRead::Outcome::ReadFailed;
        block.nError = request.nReadError;
    } else {
        block.outcome = BlockRead::Outcome::Read;
        block.nCount = request.nGot;
        block.id = request.id;
    }
    return block;
}

// The window the lane read becomes the current one; otherwise the next
// window is read here, and the one after it handed to the lane first, so
// that the system works on both at once.
void CFirstBlockReader::NextWindow()
{
    if (m_bAheadRead && m_ahead.nStart == m_nNext) {
        WaitForLane();
        std::swap(m_current, m_ahead);
        m_bAheadRead = false;
        return;
    }
    if (!m_batch.IsAvailable()) {
        m_current.nStart = m_nNext;
        m_current.nEnd = std::min(m_nFiles, m_nNext + m_nWindow);
        m_current.requests.clear();
        m_current.requestOf.clear();
        return;
    }
    Prepare(m_current, m_nNext);
    if (m_pLane && m_pLane->IsUsable() && m_current.nEnd < m_nFiles) {
        Prepare(m_ahead, m_current.nEnd);
        m_bAheadRead = m_pLane->Start(m_ahead.requests);
        if (!m_bAheadRead)
            Release(m_ahead);
    }
    m_bStopped = !m_batch.Read(m_current.requests, m_keepGoing);
    AdoptOpened(m_current);
    Release(m_current);
}

// A folder that cannot be opened leaves its files to readOne, which meets
// the same error in their turn; the folders' descriptors stay held until
// every open of the batch has completed.
void CFirstBlockReader::Prepare(Window& window, size_t nStart)
{
    window.nStart = nStart;
    window.nEnd = std::min(m_nFiles, nStart + m_nWindow);
    window.requests.clear();
    window.requestOf.assign(window.nEnd - window.nStart, -1);
    window.nHold = m_descriptors.Hold();
    for (size_t nIndex = window.nStart; nIndex < window.nEnd; ++nIndex) {
        const File file = m_fileOf(nIndex);
        int nError = 0;
        const int nFolderFd = m_descriptors.Get(file.nFolder, nError, window.nHold);
        if (nFolderFd < 0)
            continue;
        CBatchReader::Request request;
        request.nFolderFd = nFolderFd;
        request.pszName = file.pszName;
        request.pListed = file.pListed;
        request.pBuffer = m_slotOf(nIndex);
        request.nCount = m_nBlock;
        window.requestOf[nIndex - window.nStart] = static_cast<int>(window.requests.size());
        window.requests.push_back(request);
    }
}

// The lane may have been waited for already (its buffers had to be given
// up): the descriptors held for its window are let go all the same.
void CFirstBlockReader::WaitForLane()
{
    if (!m_bAheadRead)
        return;
    if (m_pLane->IsBusy() && !m_pLane->Wait(m_keepGoing))
        m_bStopped = true;
    AdoptOpened(m_ahead);
    Release(m_ahead);
}
