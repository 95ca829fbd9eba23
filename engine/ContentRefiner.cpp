#include "ContentRefiner.h"

#include "ResourceExhausted.h"
#include "ResourceLimits.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <unordered_map>

namespace {

constexpr size_t kFirstBlock = 4096;
// Files up to this size are read whole at once: a second visit would cost
// more than the bytes the first block could have spared.
constexpr size_t kReadWholeUpTo = 16 * 1024;
constexpr size_t kLargestBlock = 256 * 1024;
constexpr size_t kLaterBlockMin = 64 * 1024;
// Block buffers of all the files read side by side share this much memory.
constexpr size_t kBufferBudget = 8 * 1024 * 1024;
// Up to this many distinct blocks are told apart by direct comparison; more
// are first bucketed by a hash (the hash only narrows, bytes decide).
constexpr size_t kLinearSplitLimit = 8;
// Files whose next block is asked for ahead of their turn once blocks come
// from the disk, so that the disk has many to fetch at once instead of one.
constexpr size_t kFilesAhead = 32;
// A class of at least this many files, too many to hold side by side, is
// read by both threads when the second one is idle, a few files at a time.
constexpr size_t kShareFrom = 64;
constexpr size_t kSharedChunk = CBatchReader::kMostFiles;
// Folders kept open for opening their files by name: as many as files,
// since files come in no order of folders and a folder opened again costs
// as much as the file itself.
constexpr int kMostOpenFolders = 8192;

// Errors that say the system, not the file, ran short: a file met with one
// is left to the file-by-file path, which waits it out or stops the run.
bool IsWantOfResources(int nError)
{
    return nError == EMFILE || nError == ENFILE || nError == ENOMEM;
}

// Four independent lanes keep the multiplier busy; only used to bucket.
uint64_t BlockHash(const char* p, size_t n)
{
    uint64_t lanes[4] = {0x9E3779B97F4A7C15ull ^ n, 0xC2B2AE3D27D4EB4Full, 0x165667B19E3779F9ull,
                         0x27D4EB2F165667C5ull};
    size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        for (int k = 0; k < 4; ++k) {
            uint64_t w;
            std::memcpy(&w, p + i + 8 * k, 8);
            lanes[k] = (lanes[k] ^ w) * 0xBF58476D1CE4E5B9ull;
            lanes[k] ^= lanes[k] >> 31;
        }
    }
    uint64_t h = lanes[0] ^ (lanes[1] * 3) ^ (lanes[2] * 5) ^ (lanes[3] * 7);
    for (; i < n; ++i)
        h = (h ^ static_cast<unsigned char>(p[i])) * 0x94D049BB133111EBull;
    return h ^ (h >> 29);
}

} // namespace

CContentRefiner::CContentRefiner(const CCancelSignal& cancel, CDispatchTimer& dispatch, const CFolderTable& folders,
                                 CSkippedEntries& skipped, int nBudgetShares)
    : m_cancel(cancel),
      m_dispatch(dispatch),
      m_nOpenFileBudget((RaiseOpenFileLimit(), std::max(GetOpenFileBudget() / std::max(nBudgetShares, 1), 1))),
      m_folders(folders),
      m_descriptors(folders, static_cast<size_t>(std::clamp(m_nOpenFileBudget, 1, kMostOpenFolders))),
      m_skipped(skipped)
{
}

// The first block is small, since most files that share a size differ early
// (small files are read whole); later blocks are large. A block never asks for much more than the recorded
// size leaves: one byte past it is enough to see a file end where it should.
size_t CContentRefiner::BlockSize(uint64_t nOffset, size_t nMembers, uint64_t nRecordedSize)
{
    size_t nBlock = nRecordedSize <= kReadWholeUpTo ? kReadWholeUpTo : kFirstBlock;
    if (nOffset != 0) {
        nBlock = kBufferBudget / std::max<size_t>(nMembers, 1);
        nBlock = std::clamp(nBlock - nBlock % kFirstBlock, kLaterBlockMin, kLargestBlock);
    }
    if (nOffset <= nRecordedSize && nRecordedSize - nOffset < nBlock)
        nBlock = static_cast<size_t>(nRecordedSize - nOffset) + 1;
    return nBlock;
}

CString CContentRefiner::PathOf(const Member& member) const
{
    return m_folders.FullPathOf(member.nFolder, member.pszName);
}

// Opens a member's file in its folder. False when it cannot be opened (it
// is then reported), or is no longer the file first opened.
bool CContentRefiner::OpenMember(Member& member)
{
    for (;;) {
        int nError = 0;
        const int nFolderFd = m_descriptors.Get(member.nFolder, nError);
        if (nFolderFd >= 0 && member.file.OpenIn(nFolderFd, member.pszName, CString()))
            break;
        if (nFolderFd >= 0)
            nError = member.file.GetOpenError();
        if (nError == EMFILE || nError == ENFILE) {
            if (MakeRoomForDescriptors())
                continue;
            throw CResourceExhausted(nError);
        }
        // Memory running out is no fault of the file's: the run stops for it.
        if (nError == ENOMEM)
            throw CResourceExhausted(ENOMEM);
        if (nError != 0)
            m_skipped.Add(PathOf(member), nError);
        return false;
    }
    if (member.bSeen && !(member.file.GetId() == member.id)) {
        member.file.Close();
        return false;
    }
    member.id = member.file.GetId();
    member.bSeen = true;
    ++m_nOpenFiles;
    return true;
}

// The system has no descriptor left for us: give back the folders and the
// files this refiner holds, and keep fewer files open from now on. False
// when there was nothing to give back.
bool CContentRefiner::MakeRoomForDescriptors()
{
    bool bFreed = m_descriptors.CloseAll();
    if (m_pSecondDescriptors)
        bFreed = m_pSecondDescriptors->CloseAll() || bFreed;
    for (Member& member : m_members) {
        bFreed = bFreed || member.file.IsOpen();
        Release(member);
    }
    m_nOpenFileBudget = std::max(1, m_nOpenFileBudget / 2);
    return bFreed;
}

// Reads one block of a member, opening it if needed. Files stay open while
// the budget allows; the rest are opened for each block. False when the file
// cannot be opened (any more), or is no longer the file first opened.
bool CContentRefiner::ReadBlock(Member& member, uint64_t nOffset, char* pBuffer, size_t nBlock, size_t& nGot)
{
    if (member.bOpenFailed) {
        member.bOpenFailed = false;
        return false;
    }
    if (!member.file.IsOpen() && !OpenMember(member))
        return false;
    if (nOffset != 0 && !member.bReadingOn) {
        member.file.AdviseReadingToEnd();
        member.bReadingOn = true;
    }
    bool bWaited = false;
    try {
        nGot = member.file.ReadAt(nOffset, pBuffer, nBlock, bWaited);
    } catch (const CFileException& error) {
        throw CFileException(PathOf(member), error.GetError());
    }
    // Blocks asked for ahead are in memory by now whether the disk is slow
    // or not: only the others tell.
    if (!member.bAdvised)
        m_bFromDisk = bWaited;
    member.bAdvised = false;
    if (m_nOpenFiles > m_nOpenFileBudget)
        Release(member);
    return true;
}

// While blocks come from the disk, the files next in line are opened and
// their blocks asked for, up to kFilesAhead. Files opened ahead may go past
// the open-file budget by as much again at most (the budget is half of what
// the process has free). Members before nAdvised were seen to already.
void CContentRefiner::AdviseAhead(const std::vector<int>& members, size_t nNext, uint64_t nOffset, size_t nBlock,
                                  size_t& nAdvised)
{
    if (!m_bFromDisk)
        return;
    const size_t nEnd = std::min(members.size(), nNext + 1 + kFilesAhead);
    for (nAdvised = std::max(nAdvised, nNext + 1); nAdvised < nEnd; ++nAdvised) {
        Member& member = m_members[static_cast<size_t>(members[nAdvised])];
        if (!member.file.IsOpen()) {
            if (m_nOpenFiles >= m_nOpenFileBudget + std::min(static_cast<int>(kFilesAhead), m_nOpenFileBudget))
                return;
            if (!OpenMember(member)) {
                member.bOpenFailed = true;
                continue;
            }
        }
        member.file.AdviseReadingSoon(nOffset, nBlock);
        member.bAdvised = true;
    }
}

void CContentRefiner::Release(Member& member)
{
    if (!member.file.IsOpen())
        return;
    member.file.Close();
    member.bReadingOn = false;
    --m_nOpenFiles;
}

// Called for every file read: a class of many thousands of files takes long
// enough that the window must be served and a cancel seen in the middle.
bool CContentRefiner::IsInterrupted()
{
    m_dispatch.DispatchIfDue();
    if (m_cancel.IsRaised())
        m_bInterrupted = true;
    return m_bInterrupted;
}

void CContentRefiner::ReleaseAll(const std::vector<int>& members)
{
    for (int nMember : members)
        Release(m_members[static_cast<size_t>(nMember)]);
}

// Groups the members whose blocks (slot j of the buffer) hold the same
// count of the same bytes, keeping walk order inside every part.
std::vector<CContentRefiner::Part> CContentRefiner::SplitBuffer(const std::vector<int>& members,
                                                                const std::vector<size_t>& counts,
                                                                const std::vector<bool>& readable,
                                                                size_t nBlock) const
{
    std::vector<Part> parts;
    std::vector<size_t> partSlot; // buffer slot of each part's first member
    std::unordered_map<uint64_t, std::vector<size_t>> buckets;
    const bool bHash = members.size() > kLinearSplitLimit;

    for (size_t j = 0; j < members.size(); ++j) {
        if (!readable[j])
            continue;
        const char* pBlock = m_buffer.data() + j * nBlock;
        const auto sameAs = [&](size_t nPart) {
            return parts[nPart].nCount == counts[j]
                && std::memcmp(m_buffer.data() + partSlot[nPart] * nBlock, pBlock, counts[j]) == 0;
        };
        std::vector<size_t>* pBucket = nullptr;
        size_t nFound = parts.size();
        if (bHash) {
            pBucket = &buckets[BlockHash(pBlock, counts[j])];
            const auto it = std::find_if(pBucket->begin(), pBucket->end(), sameAs);
            if (it != pBucket->end())
                nFound = *it;
        } else {
            for (size_t p = 0; p < parts.size() && nFound == parts.size(); ++p)
                if (sameAs(p))
                    nFound = p;
        }
        if (nFound == parts.size()) {
            parts.push_back({counts[j], {}});
            partSlot.push_back(j);
            if (pBucket)
                pBucket->push_back(nFound);
        }
        parts[nFound].members.push_back(members[j]);
    }
    return parts;
}

// All blocks in memory at once, compared directly.
std::vector<CContentRefiner::Part> CContentRefiner::SplitSideBySide(const std::vector<int>& members,
                                                                    uint64_t nOffset, size_t nBlock)
{
    if (m_buffer.size() < nBlock * members.size())
        m_buffer.resize(nBlock * members.size());
    std::vector<size_t> counts(members.size(), 0);
    std::vector<bool> readable(members.size(), false);
    const bool bBatch = IsBatchedRead(nOffset) && m_batch.IsAvailable();
    std::vector<SharedRead> batched(bBatch ? members.size() : 0);
    size_t nAdvised = 0;
    for (size_t j = 0; j < members.size(); ++j) {
        if (IsInterrupted())
            return {};
        if (bBatch && j % CBatchReader::kMostFiles == 0) {
            const size_t nCount = std::min(CBatchReader::kMostFiles, members.size() - j);
            ReadWholeBatch(m_batch, m_descriptors, std::span<const int>(members).subspan(j, nCount), nBlock,
                           m_buffer.data() + j * nBlock, std::span<SharedRead>(batched).subspan(j, nCount));
        }
        Member& member = m_members[static_cast<size_t>(members[j])];
        if (bBatch && batched[j].bDone) {
            readable[j] = TakeBatched(member, batched[j], counts[j]);
        } else {
            AdviseAhead(members, j, nOffset, nBlock, nAdvised);
            readable[j] = ReadBlock(member, nOffset, m_buffer.data() + j * nBlock, nBlock, counts[j]);
        }
        if (!readable[j])
            Release(member);
    }
    return SplitBuffer(members, counts, readable, nBlock);
}

// Too many blocks to hold: bucket by a hash of each block, then check each
// bucket by bytes (the hash only narrows the search, it never decides).
std::vector<CContentRefiner::Part> CContentRefiner::SplitByHash(const std::vector<int>& members, uint64_t nOffset,
                                                                size_t nBlock)
{
    if (m_buffer.size() < nBlock)
        m_buffer.resize(nBlock);
    std::vector<Keyed> keyed;
    keyed.reserve(members.size());
    if (ShouldShare(members.size())) {
        if (!HashShared(members, nOffset, nBlock, keyed))
            return {};
    } else {
        const bool bBatch = IsBatchedRead(nOffset) && m_batch.IsAvailable();
        std::vector<SharedRead> batched(bBatch ? members.size() : 0);
        if (bBatch && m_batchBuffer.size() < CBatchReader::kMostFiles * nBlock)
            m_batchBuffer.resize(CBatchReader::kMostFiles * nBlock);
        size_t nAdvised = 0;
        for (size_t j = 0; j < members.size(); ++j) {
            if (IsInterrupted())
                return {};
            const size_t nInBatch = j % CBatchReader::kMostFiles;
            if (bBatch && nInBatch == 0) {
                const size_t nCount = std::min(CBatchReader::kMostFiles, members.size() - j);
                ReadWholeBatch(m_batch, m_descriptors, std::span<const int>(members).subspan(j, nCount), nBlock,
                               m_batchBuffer.data(), std::span<SharedRead>(batched).subspan(j, nCount));
            }
            if (bBatch && batched[j].bDone) {
                size_t nCount = 0;
                if (TakeBatched(m_members[static_cast<size_t>(members[j])], batched[j], nCount))
                    keyed.push_back({BlockHash(m_batchBuffer.data() + nInBatch * nBlock, nCount), nCount, members[j]});
                continue;
            }
            AdviseAhead(members, j, nOffset, nBlock, nAdvised);
            ReadAndHash(members[j], nOffset, nBlock, keyed);
        }
    }
    // Sorting brings equal keys together; being stable, it keeps walk order
    // inside each bucket.
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        return a.nHash != b.nHash ? a.nHash < b.nHash : a.nCount < b.nCount;
    });

    std::vector<Part> parts;
    std::vector<int> bucket;
    for (size_t nStart = 0; nStart < keyed.size();) {
        if (IsInterrupted())
            return {};
        size_t nEnd = nStart + 1;
        while (nEnd < keyed.size() && keyed[nEnd].nHash == keyed[nStart].nHash
               && keyed[nEnd].nCount == keyed[nStart].nCount)
            ++nEnd;
        bucket.clear();
        for (size_t i = nStart; i < nEnd; ++i)
            bucket.push_back(keyed[i].nMember);
        std::vector<Part> checked;
        if (bucket.size() == 1)
            checked.push_back({keyed[nStart].nCount, bucket});
        else if (bucket.size() * nBlock <= kBufferBudget)
            checked = SplitSideBySide(bucket, nOffset, nBlock);
        else
            checked = SplitByRepresentative(bucket, nOffset, nBlock);
        for (Part& part : checked)
            parts.push_back(std::move(part));
        nStart = nEnd;
    }
    return parts;
}

// One member's block, read by the run's thread and keyed by its hash.
// False when the member could not be read.
bool CContentRefiner::ReadAndHash(int nMember, uint64_t nOffset, size_t nBlock, std::vector<Keyed>& keyed)
{
    Member& member = m_members[static_cast<size_t>(nMember)];
    size_t nCount = 0;
    if (!ReadBlock(member, nOffset, m_buffer.data(), nBlock, nCount)) {
        Release(member);
        return false;
    }
    keyed.push_back({BlockHash(m_buffer.data(), nCount), nCount, nMember});
    return true;
}

// Sharing pays for many files whose blocks are in memory; from the disk,
// asking for files ahead does more, and that is done on one thread.
bool CContentRefiner::ShouldShare(size_t nMembers) const
{
    return m_pSecond && !m_bFromDisk && nMembers >= kShareFrom;
}

// Both threads claim members a few at a time, read and hash them and leave
// the outcome in the member's slot; the run's thread then takes the slots
// in member order: what could not be opened is reported, a read error is
// thrown, and members nobody got to (after a read error or while
// descriptors ran short) are read then, all as with one thread. False when
// a cancel was seen.
bool CContentRefiner::HashShared(const std::vector<int>& members, uint64_t nOffset, size_t nBlock,
                                 std::vector<Keyed>& keyed)
{
    std::vector<SharedRead> reads(members.size());
    if (!m_pSecondDescriptors)
        m_pSecondDescriptors = std::make_unique<CFolderDescriptors>(
            m_folders, static_cast<size_t>(std::clamp(m_nOpenFileBudget, 1, kMostOpenFolders)));
    if (m_secondBuffer.size() < nBlock)
        m_secondBuffer.resize(nBlock);
    m_nNextShared = 0;
    m_bStopSharing = false;
    {
        // However the run's part ends (a throw from the window's turn
        // included), the second thread is stopped and waited for here.
        struct StopAndWait
        {
            ISecondThread* pSecond;
            bool bShared;
            std::atomic<bool>& bStop;
            ~StopAndWait()
            {
                bStop = true;
                if (bShared)
                    pSecond->Wait();
            }
        } wait{m_pSecond, m_pSecond->TryRun([&] { ReadSharedLoop(members, nOffset, nBlock, reads, false); }),
               m_bStopSharing};
        ReadSharedLoop(members, nOffset, nBlock, reads, true);
    }
    if (m_bInterrupted)
        return false;

    for (size_t j = 0; j < members.size(); ++j) {
        const SharedRead& read = reads[j];
        if (!read.bDone) {
            if (IsInterrupted())
                return false;
            ReadAndHash(members[j], nOffset, nBlock, keyed);
            continue;
        }
        size_t nCount = 0;
        if (TakeBatched(m_members[static_cast<size_t>(members[j])], read, nCount))
            keyed.push_back({read.nHash, nCount, members[j]});
        m_bFromDisk = m_bFromDisk || read.bWaited;
    }
    return true;
}

// Either thread's part of a shared loop; only the run's thread (bHere)
// serves the window and watches the cancel signal.
void CContentRefiner::ReadSharedLoop(const std::vector<int>& members, uint64_t nOffset, size_t nBlock,
                                     std::vector<SharedRead>& reads, bool bHere)
{
    CFolderDescriptors& descriptors = bHere ? m_descriptors : *m_pSecondDescriptors;
    char* pBuffer = bHere ? m_buffer.data() : m_secondBuffer.data();
    CBatchReader& reader = bHere ? m_batch : m_secondBatch;
    std::vector<char>& batchBuffer = bHere ? m_batchBuffer : m_secondBatchBuffer;
    const bool bBatch = IsBatchedRead(nOffset) && reader.IsAvailable();
    if (bBatch && batchBuffer.size() < kSharedChunk * nBlock)
        batchBuffer.resize(kSharedChunk * nBlock);
    for (;;) {
        const size_t nBegin = m_nNextShared.fetch_add(kSharedChunk);
        if (nBegin >= members.size())
            return;
        const size_t nEnd = std::min(members.size(), nBegin + kSharedChunk);
        if (bBatch) {
            if (m_bStopSharing || (bHere && IsInterrupted()))
                return;
            ReadWholeBatch(reader, descriptors, std::span<const int>(members).subspan(nBegin, nEnd - nBegin), nBlock,
                           batchBuffer.data(), std::span<SharedRead>(reads).subspan(nBegin, nEnd - nBegin));
            for (size_t j = nBegin; j < nEnd; ++j) {
                if (reads[j].error) {
                    m_bStopSharing = true;
                    return;
                }
                if (reads[j].bReadable)
                    reads[j].nHash = BlockHash(batchBuffer.data() + (j - nBegin) * nBlock, reads[j].nCount);
            }
        }
        for (size_t j = nBegin; j < nEnd; ++j) {
            if (reads[j].bDone)
                continue;
            if (m_bStopSharing || (bHere && IsInterrupted()))
                return;
            Member& member = m_members[static_cast<size_t>(members[j])];
            if (!ReadShared(member, descriptors, nOffset, pBuffer, nBlock, reads[j])) {
                m_bStopSharing = true;
                return;
            }
        }
    }
}

// Opens the member in its folder (unless it is open already), reads the
// block, hashes it and closes what it opened. Reports nothing and gives
// nothing back: false, with the member left undone, when the system is out
// of descriptors; false too after a read error, which the member keeps.
bool CContentRefiner::ReadShared(Member& member, CFolderDescriptors& descriptors, uint64_t nOffset, char* pBuffer,
                                 size_t nBlock, SharedRead& read) const
{
    CReadOnlyFile opened;
    CReadOnlyFile* pFile = &member.file;
    if (!member.file.IsOpen()) {
        int nError = 0;
        const int nFolderFd = descriptors.Get(member.nFolder, nError);
        if (nFolderFd >= 0 && !opened.OpenIn(nFolderFd, member.pszName, CString()))
            nError = opened.GetOpenError();
        if (IsWantOfResources(nError))
            return false;
        if (!opened.IsOpen()) {
            read.nSkipError = nError;
            read.bDone = true;
            return true;
        }
        pFile = &opened;
        if (member.bSeen && !(opened.GetId() == member.id)) {
            read.bDone = true;
            return true;
        }
        member.id = opened.GetId();
        member.bSeen = true;
    }
    try {
        read.nCount = pFile->ReadAt(nOffset, pBuffer, nBlock, read.bWaited);
    } catch (const CFileException& error) {
        read.error = std::make_exception_ptr(CFileException(PathOf(member), error.GetError()));
        read.bDone = true;
        return false;
    }
    read.nHash = BlockHash(pBuffer, read.nCount);
    read.bReadable = true;
    read.bDone = true;
    return true;
}

// Members' first blocks, read through the batch reader into pBuffers (one
// block each, in member order); the files are closed again, and opened
// anew should a later block be needed. A member already open,
// or whose folder or file the system had no descriptor for, is left undone
// for reading the usual way. Reports nothing: see TakeBatched.
void CContentRefiner::ReadWholeBatch(CBatchReader& reader, CFolderDescriptors& descriptors,
                                     std::span<const int> members, size_t nBlock, char* pBuffers,
                                     std::span<SharedRead> reads)
{
    std::array<CBatchReader::Request, CBatchReader::kMostFiles> requests;
    std::array<size_t, CBatchReader::kMostFiles> slotOf{};
    size_t nRequests = 0;
    for (size_t k = 0; k < members.size() && k < CBatchReader::kMostFiles; ++k) {
        const Member& member = m_members[static_cast<size_t>(members[k])];
        if (member.file.IsOpen())
            continue;
        int nError = 0;
        const int nFolderFd = descriptors.Get(member.nFolder, nError);
        if (nFolderFd < 0) {
            if (!IsWantOfResources(nError)) {
                reads[k].bDone = true;
                reads[k].nSkipError = nError;
            }
            continue;
        }
        CBatchReader::Request& request = requests[nRequests];
        request = {};
        request.nFolderFd = nFolderFd;
        request.pszName = member.pszName;
        request.pBuffer = pBuffers + k * nBlock;
        request.nCount = nBlock;
        slotOf[nRequests++] = k;
    }
    reader.Read(std::span(requests.data(), nRequests));

    for (size_t i = 0; i < nRequests; ++i) {
        const CBatchReader::Request& request = requests[i];
        SharedRead& read = reads[slotOf[i]];
        Member& member = m_members[static_cast<size_t>(members[slotOf[i]])];
        if (!request.bDone || IsWantOfResources(request.nOpenError))
            continue;
        read.bDone = true;
        read.nSkipError = request.nOpenError;
        // Not a regular file, or not the file first read: matches nothing.
        if (request.nOpenError != 0 || !request.bRegular || (member.bSeen && !(request.id == member.id)))
            continue;
        member.id = request.id;
        member.bSeen = true;
        if (request.nReadError != 0) {
            read.error = std::make_exception_ptr(CFileException(PathOf(member), request.nReadError));
            continue;
        }
        read.nCount = request.nGot;
        read.bReadable = true;
    }
}

// A member read in a batch (or by the second thread), taken in its turn as
// if it had been read then: one that could not be opened is reported, a
// read error is thrown. False when it cannot be compared.
bool CContentRefiner::TakeBatched(Member& member, const SharedRead& read, size_t& nCount)
{
    if (read.nSkipError != 0)
        m_skipped.Add(PathOf(member), read.nSkipError);
    if (read.error)
        std::rethrow_exception(read.error);
    nCount = read.nCount;
    return read.bReadable;
}

// For a bucket too large to hold: compare every member with the first one,
// set aside those that differ, and go again with them.
std::vector<CContentRefiner::Part> CContentRefiner::SplitByRepresentative(std::vector<int> members,
                                                                          uint64_t nOffset, size_t nBlock)
{
    if (m_buffer.size() < 2 * nBlock)
        m_buffer.resize(2 * nBlock);
    char* pFirst = m_buffer.data();
    char* pOther = m_buffer.data() + nBlock;
    std::vector<Part> parts;
    while (!members.empty()) {
        Part part;
        std::vector<int> rest;
        for (int nMember : members) {
            if (IsInterrupted())
                return {};
            Member& member = m_members[static_cast<size_t>(nMember)];
            char* pTarget = part.members.empty() ? pFirst : pOther;
            size_t nCount = 0;
            if (!ReadBlock(member, nOffset, pTarget, nBlock, nCount)) {
                Release(member);
                continue;
            }
            if (part.members.empty())
                part.nCount = nCount;
            else if (nCount != part.nCount || std::memcmp(pFirst, pOther, nCount) != 0) {
                rest.push_back(nMember);
                continue;
            }
            part.members.push_back(nMember);
        }
        if (!part.members.empty())
            parts.push_back(std::move(part));
        members = std::move(rest);
    }
    return parts;
}

bool CContentRefiner::Refine(std::vector<Candidate> candidates, uint64_t nRecordedSize,
                             CIdenticalSets& sets)
{
    m_members.clear();
    m_members.resize(candidates.size());
    std::vector<int> all(candidates.size());
    for (size_t i = 0; i < candidates.size(); ++i) {
        m_members[i].nPos = candidates[i].nPos;
        m_members[i].nFolder = candidates[i].nFolder;
        m_members[i].pszName = candidates[i].pszName;
        all[i] = static_cast<int>(i);
    }

    struct Pending
    {
        std::vector<int> members;
        uint64_t nOffset;
    };
    std::vector<Pending> pending;
    pending.push_back({std::move(all), 0});

    while (!pending.empty()) {
        Pending current = std::move(pending.back());
        pending.pop_back();
        const size_t nBlock = BlockSize(current.nOffset, current.members.size(), nRecordedSize);
        std::vector<Part> parts = current.members.size() * nBlock <= kBufferBudget
            ? SplitSideBySide(current.members, current.nOffset, nBlock)
            : SplitByHash(current.members, current.nOffset, nBlock);
        if (m_bInterrupted) {
            for (Member& member : m_members)
                Release(member);
            m_members.clear();
            m_bInterrupted = false;
            return false;
        }

        // A block never asks for more than one byte past the recorded size,
        // so a file that turns out longer has changed, just as one that ends
        // early has: neither matches anything.
        const uint64_t nRemaining = nRecordedSize - current.nOffset;
        size_t nGoingOn = 0;
        for (Part& part : parts) {
            const bool bFullBlock = part.nCount == nBlock && nBlock <= nRemaining;
            const bool bEndsAsRecorded = part.nCount == nRemaining && part.nCount < nBlock;
            if (part.members.size() >= 2 && bFullBlock) {
                nGoingOn += part.members.size();
                pending.push_back({std::move(part.members), current.nOffset + nBlock});
                continue;
            }
            if (part.members.size() >= 2 && bEndsAsRecorded) {
                sets.BeginSet();
                for (int nMember : part.members)
                    sets.Add(m_members[static_cast<size_t>(nMember)].nPos, m_members[static_cast<size_t>(nMember)].id);
            }
            ReleaseAll(part.members);
        }
        // Members in no part could not be read: settled too.
        if (m_onSettled && current.members.size() > nGoingOn)
            m_onSettled(current.members.size() - nGoingOn);
    }
    // A large class can leave a big buffer behind; later classes rarely need it.
    if (m_buffer.size() > kBufferBudget)
        std::vector<char>().swap(m_buffer);
    m_members.clear();
    return true;
}
