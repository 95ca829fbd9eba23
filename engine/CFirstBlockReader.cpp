/*
 * Hands out one block of up to nBlock bytes per file, in index order, while the reading itself
 * goes a window of files at a time through the batch reader. Next refills the window when it is
 * used up and turns to readOne for a file the batch did not finish. Once a batch read returns
 * false, every later Next returns false too.
 */
#include "CFirstBlockReader.h"

#include <algorithm>

// A window of 0 becomes 1, so that each refill moves forward.
CFirstBlockReader::CFirstBlockReader(CBatchReader& batch, CFolderDescriptors& descriptors, size_t nFiles,
                                     size_t nBlock, size_t nWindow, FileOf fileOf, SlotOf slotOf, ReadOne readOne,
                                     std::function<bool()> keepGoing)
    : m_batch(batch),
      m_descriptors(descriptors),
      m_nFiles(nFiles),
      m_nBlock(nBlock),
      m_nWindow(std::clamp<size_t>(nWindow, 1, CBatchReader::kMostFiles)),
      m_fileOf(std::move(fileOf)),
      m_slotOf(std::move(slotOf)),
      m_readOne(std::move(readOne)),
      m_keepGoing(std::move(keepGoing))
{
}

// Call it at most nFiles times: past the last file the window is empty and there is no entry to
// look up.
bool CFirstBlockReader::Next(BlockRead& block)
{
    if (m_nNext >= m_nWindowEnd && !m_bStopped)
        ReadWindow();
    // Tested after the refill, which may itself have set it; the block is then left untouched.
    if (m_bStopped)
        return false;
    const size_t nIndex = m_nNext++;
    const int nRequest = m_requestOf[nIndex - m_nWindowStart];
    // Either no request was made for the file (-1) or the batch returned without finishing it.
    if (nRequest < 0 || !m_requests[static_cast<size_t>(nRequest)].bDone) {
        block = m_readOne(nIndex, m_slotOf(nIndex));
        return true;
    }
    const CBatchReader::Request& request = m_requests[static_cast<size_t>(nRequest)];
    block = {};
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
    return true;
}

// The next window's files through the batch reader. A folder that cannot
// be opened leaves its files to readOne, which meets the same error in
// their turn; the folders' descriptors are held until every open of the
// batch has completed.
void CFirstBlockReader::ReadWindow()
{
    m_nWindowStart = m_nNext;
    m_nWindowEnd = std::min(m_nFiles, m_nNext + m_nWindow);
    m_requests.clear();
    // Maps a place in the window to its request. With files 4 to 7 and no folder descriptor for
    // file 5, it ends as 0, -1, 1, 2.
    m_requestOf.assign(m_nWindowEnd - m_nWindowStart, -1);
    if (!m_batch.IsAvailable())
        return;
    m_descriptors.Hold();
    for (size_t nIndex = m_nWindowStart; nIndex < m_nWindowEnd; ++nIndex) {
        const File file = m_fileOf(nIndex);
        int nError = 0;
        const int nFolderFd = m_descriptors.Get(file.nFolder, nError);
        if (nFolderFd < 0)
            continue;
        CBatchReader::Request request;
        request.nFolderFd = nFolderFd;
        request.pszName = file.pszName;
        request.pListed = file.pListed;
        request.pBuffer = m_slotOf(nIndex);
        request.nCount = m_nBlock;
        m_requestOf[nIndex - m_nWindowStart] = static_cast<int>(m_requests.size());
        m_requests.push_back(request);
    }
    m_bStopped = !m_batch.Read(m_requests, m_keepGoing);
    m_descriptors.Release();
}
