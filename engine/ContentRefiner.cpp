#include "ContentRefiner.h"

#include "ErrorText.h"
#include "ResourceExhausted.h"
#include "ResourceLimits.h"

#include <algorithm>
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
// Folders kept open for opening their files by name: as many as files,
// since files come in no order of folders and a folder opened again costs
// as much as the file itself.
constexpr int kMostOpenFolders = 8192;
// Descriptors a refiner must have to give a second lane its windows.
constexpr int kLaneBudget = 128;

// First blocks: no file is open yet, and most files are read no further.
bool IsFirstBlock(uint64_t nOffset)
{
    return nOffset == 0;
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

// Opens a member's file in its folder, only if it is still the file it
// must be. Read when it opened; otherwise what kept it from opening.
BlockRead CContentRefiner::OpenMember(Member& member)
{
    // Once everything was given back, a second refusal is final: trying
    // again would only reopen the folder just closed.
    bool bMadeRoom = false;
    for (;;) {
        int nError = 0;
        const int nFolderFd = m_descriptors.Get(member.nFolder, nError);
        if (nFolderFd >= 0) {
            if (member.file.OpenListed(nFolderFd, member.pszName, member.bKnown ? &member.id : nullptr))
                break;
            if (member.file.GetVerdict() == OpenVerdict::NotListed)
                return {BlockRead::Outcome::Changed};
            nError = member.file.GetOpenError();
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
    if (!member.bKnown) {
        member.id = member.file.GetId();
        member.bKnown = true;
    }
    ++m_nOpenFiles;
    return {BlockRead::Outcome::Read};
}

// The system has no descriptor left for us: give back the folders and the
// files this refiner holds, and keep fewer files open from now on. False
// when there was nothing to give back.
bool CContentRefiner::MakeRoomForDescriptors()
{
    bool bFreed = m_descriptors.CloseAll();
    // The ring holds a descriptor of its own.
    bFreed = m_batch.GiveUp() || bFreed;
    bFreed = m_lane.GiveUp() || bFreed;
    for (Member& member : m_members) {
        bFreed = bFreed || member.file.IsOpen();
        Release(member);
    }
    m_nOpenFileBudget = std::max(1, m_nOpenFileBudget / 2);
    return bFreed;
}

// Reads one block of a member, opening it if needed. Files stay open while
// the budget allows; the rest are opened for each block.
BlockRead CContentRefiner::ReadBlock(Member& member, uint64_t nOffset, char* pBuffer, size_t nBlock)
{
    if (member.bAheadFailed) {
        member.bAheadFailed = false;
        return {member.aheadOutcome, member.nAheadError};
    }
    if (!member.file.IsOpen()) {
        const BlockRead opened = OpenMember(member);
        if (opened.outcome != BlockRead::Outcome::Read)
            return opened;
    }
    if (nOffset != 0 && !member.bReadingOn) {
        member.file.AdviseReadingToEnd();
        member.bReadingOn = true;
    }
    BlockRead block{BlockRead::Outcome::Read};
    bool bWaited = false;
    try {
        block.nCount = member.file.ReadAt(nOffset, pBuffer, nBlock, bWaited);
    } catch (const CFileException& error) {
        Release(member);
        return {BlockRead::Outcome::ReadFailed, error.GetError()};
    }
    block.id = member.id;
    // Blocks asked for ahead are in memory by now whether the disk is slow
    // or not: only the others tell.
    if (!member.bAdvised)
        m_bFromDisk = bWaited;
    member.bAdvised = false;
    if (m_nOpenFiles > m_nOpenFileBudget)
        Release(member);
    return block;
}

// Takes what reading a member's block came to, in the member's turn: one
// that could not be opened, or is no longer the file listed, is reported
// and matches nothing; a read error stops the run. True when the block
// can be compared (nCount bytes).
bool CContentRefiner::Settle(Member& member, const BlockRead& block, size_t& nCount)
{
    switch (block.outcome) {
    case BlockRead::Outcome::Read:
        if (!member.bKnown) {
            member.id = block.id;
            member.bKnown = true;
        }
        nCount = block.nCount;
        return true;
    case BlockRead::Outcome::NotOpened:
        m_skipped.Add(PathOf(member), block.nError);
        break;
    case BlockRead::Outcome::Changed:
        m_skipped.Add(PathOf(member), kErrorChangedSinceListed);
        break;
    case BlockRead::Outcome::ReadFailed:
        throw CFileException(PathOf(member), block.nError);
    }
    Release(member);
    return false;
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
        if (member.bAheadFailed)
            continue;
        if (!member.file.IsOpen()) {
            if (m_nOpenFiles >= m_nOpenFileBudget + std::min(static_cast<int>(kFilesAhead), m_nOpenFileBudget))
                return;
            const BlockRead opened = OpenMember(member);
            if (opened.outcome != BlockRead::Outcome::Read) {
                member.bAheadFailed = true;
                member.aheadOutcome = opened.outcome;
                member.nAheadError = opened.nError;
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
// enough that its progress must show and a cancel be seen in the middle.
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

// A ring that could not be emptied may still write into the buffers it
// was given: they are left to it, never freed or used again, and the
// reading goes on in copies (blocks it still owed are read again, file by
// file, into the copies).
void CContentRefiner::AbandonBuffers()
{
    for (std::vector<char>* pBuffer : {&m_buffer, &m_windowBuffer}) {
        std::vector<char> copy(*pBuffer);
        new std::vector<char>(std::move(*pBuffer)); // deliberately never freed
        *pBuffer = std::move(copy);
    }
}

// A batch holds as many files open at once as it reads: keep it within
// the share of descriptors this refiner has.
size_t CContentRefiner::FirstBlockWindow() const
{
    return std::clamp<size_t>(static_cast<size_t>(m_nOpenFileBudget / 2), 1, CBatchReader::kMostFiles);
}

// A class of many windows has its first blocks read two windows at once,
// where descriptors are plenty: the lane holds a second window's files
// and its own ring.
bool CContentRefiner::UsesLane(size_t nMembers) const
{
    return nMembers > 2 * FirstBlockWindow() && m_nOpenFileBudget >= kLaneBudget && m_lane.IsUsable();
}

bool CContentRefiner::ReadInTurn(const std::vector<int>& members, uint64_t nOffset, size_t nBlock,
                                 const CFirstBlockReader::SlotOf& slotOf,
                                 const std::function<void(size_t, bool, size_t)>& take)
{
    const auto memberAt = [&](size_t j) -> Member& { return m_members[static_cast<size_t>(members[j])]; };
    size_t nAdvised = 0;
    const auto readOne = [&](size_t j, char* pSlot) {
        AdviseAhead(members, j, nOffset, nBlock, nAdvised);
        return ReadBlock(memberAt(j), nOffset, pSlot, nBlock);
    };
    std::unique_ptr<CFirstBlockReader> pFirst;
    if (IsFirstBlock(nOffset)) {
        pFirst = std::make_unique<CFirstBlockReader>(
            m_batch, UsesLane(members.size()) ? &m_lane : nullptr, m_descriptors, members.size(), nBlock,
            FirstBlockWindow(),
            [&](size_t j) {
                const Member& member = memberAt(j);
                return CFirstBlockReader::File{member.nFolder, member.pszName, member.bKnown ? &member.id : nullptr};
            },
            slotOf, readOne, [this] { return !IsInterrupted(); });
    }
    for (size_t j = 0; j < members.size(); ++j) {
        if (IsInterrupted())
            return false;
        BlockRead block;
        if (pFirst) {
            const bool bGot = pFirst->Next(block);
            if (m_batch.AreBuffersLost() || m_lane.AreBuffersLost())
                AbandonBuffers();
            if (!bGot)
                return false;
        } else {
            block = readOne(j, slotOf(j));
        }
        size_t nCount = 0;
        const bool bReadable = Settle(memberAt(j), block, nCount);
        take(j, bReadable, nCount);
    }
    return true;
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
    const bool bRead = ReadInTurn(
        members, nOffset, nBlock, [this, nBlock](size_t j) { return m_buffer.data() + j * nBlock; },
        [&](size_t j, bool bReadable, size_t nCount) {
            readable[j] = bReadable;
            counts[j] = nCount;
        });
    if (!bRead)
        return {};
    return SplitBuffer(members, counts, readable, nBlock);
}

// Too many blocks to hold: bucket by a hash of each block, then check each
// bucket by bytes (the hash only narrows the search, it never decides).
std::vector<CContentRefiner::Part> CContentRefiner::SplitByHash(const std::vector<int>& members, uint64_t nOffset,
                                                                size_t nBlock)
{
    // First blocks come a window at a time, later ones one at a time.
    const size_t nSlots
        = IsFirstBlock(nOffset) ? CFirstBlockReader::SlotsNeeded(FirstBlockWindow(), UsesLane(members.size())) : 1;
    if (m_windowBuffer.size() < nSlots * nBlock)
        m_windowBuffer.resize(nSlots * nBlock);
    const auto slotOf = [this, nSlots, nBlock](size_t j) { return m_windowBuffer.data() + (j % nSlots) * nBlock; };
    std::vector<Keyed> keyed;
    keyed.reserve(members.size());
    const bool bRead = ReadInTurn(members, nOffset, nBlock, slotOf, [&](size_t j, bool bReadable, size_t nCount) {
        if (bReadable)
            keyed.push_back({BlockHash(slotOf(j), nCount), nCount, members[j]});
    });
    if (!bRead)
        return {};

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
            if (!Settle(member, ReadBlock(member, nOffset, pTarget, nBlock), nCount))
                continue;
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
        m_members[i].id = candidates[i].listed;
        m_members[i].bKnown = candidates[i].IsListed();
        m_members[i].bListed = candidates[i].IsListed();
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
            if (!bFullBlock && !bEndsAsRecorded) {
                // It ended early or went on past its end: its length is not
                // the one listed any more, so what it holds now was never
                // compared with files of its new length.
                for (int nMember : part.members)
                    m_skipped.Add(PathOf(m_members[static_cast<size_t>(nMember)]), kErrorChangedSinceListed);
            }
            if (part.members.size() >= 2 && bEndsAsRecorded) {
                sets.BeginSet();
                for (int nMember : part.members) {
                    const Member& member = m_members[static_cast<size_t>(nMember)];
                    if (member.bListed)
                        sets.Add(member.nPos);
                    else
                        sets.Add(member.nPos, member.id);
                }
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
