#include "ContentRefiner.h"

#include "BlockHash.h"
#include "ErrorText.h"
#include "FileEquality.h"

#include <algorithm>
#include <unordered_map>

namespace {

constexpr size_t kFirstBlock = 4096;
// Files up to this size are read whole at once: a second visit would cost
// more than the bytes the first block could have spared.
constexpr size_t kReadWholeUpTo = 16 * 1024;
// Where every request costs a round trip, the trip saved is worth more.
constexpr size_t kReadWholeWhereLatencyBoundUpTo = 64 * 1024;
constexpr size_t kLargestBlock = 256 * 1024;
// Where every request costs a round trip, a file is read in blocks as large
// as the buffer budget allows a pair, asked for in pieces at once.
constexpr size_t kLargestLatencyBoundBlock = 4 * 1024 * 1024;
constexpr size_t kLaterBlockMin = 64 * 1024;
// Block buffers of all the files read side by side share this much memory.
constexpr size_t kBufferBudget = 8 * 1024 * 1024;
// Up to this many distinct blocks are told apart by direct comparison; more
// are first bucketed by a hash (the hash only narrows, bytes decide).
constexpr size_t kLinearSplitLimit = 8;

// A member's first block, bucketed by its hash and its length.
struct Keyed
{
    uint64_t nHash;
    size_t nCount;
    int nMember;
};

} // namespace

CContentRefiner::CContentRefiner(const CCancelSignal& cancel, CDispatchTimer& dispatch, const CFolderTable& folders,
                                 CDeviceTable& devices, CSkippedEntries& skipped, int nBudgetShares)
    : m_cancel(cancel),
      m_dispatch(dispatch),
      m_folders(folders),
      m_skipped(skipped),
      m_reader(folders, devices, nBudgetShares, [this] { return !IsInterrupted(); })
{
}

// The first block is small, since most files that share a size differ early
// (small files are read whole); later blocks are large. A block never asks for much more than the recorded
// size leaves: one byte past it is enough to see a file end where it should.
size_t CContentRefiner::BlockSize(uint64_t nOffset, size_t nMembers, uint64_t nRecordedSize, bool bLatencyBound)
{
    const size_t nReadWholeUpTo = bLatencyBound ? kReadWholeWhereLatencyBoundUpTo : kReadWholeUpTo;
    size_t nBlock = nRecordedSize <= nReadWholeUpTo ? nReadWholeUpTo : kFirstBlock;
    if (nOffset != 0) {
        nBlock = kBufferBudget / std::max<size_t>(nMembers, 1);
        nBlock = std::clamp(nBlock - nBlock % kFirstBlock, kLaterBlockMin,
                            bLatencyBound ? kLargestLatencyBoundBlock : kLargestBlock);
    }
    if (nOffset <= nRecordedSize && nRecordedSize - nOffset < nBlock)
        nBlock = static_cast<size_t>(nRecordedSize - nOffset) + 1;
    return nBlock;
}

CString CContentRefiner::PathOf(int nMember) const
{
    const Candidate& candidate = m_candidates[static_cast<size_t>(nMember)];
    return m_folders.FullPathOf(candidate.nFolder, candidate.pszName);
}

// Takes what reading a member's block came to, in the member's turn: one
// that could not be opened, is no longer the file listed, or could not be
// read to its end (a bad sector, a share gone away) is reported and matches
// nothing, and the rest of the run goes on. True, with the bytes' count,
// when it was read.
bool CContentRefiner::Settle(int nMember, const BlockRead& block, size_t& nCount)
{
    switch (block.outcome) {
    case BlockRead::Outcome::Read:
        nCount = block.nCount;
        return true;
    case BlockRead::Outcome::NotOpened:
        m_skipped.Add(PathOf(nMember), block.nError);
        break;
    case BlockRead::Outcome::Changed:
        m_skipped.Add(PathOf(nMember), kErrorChangedSinceListed);
        break;
    case BlockRead::Outcome::ReadFailed:
        m_skipped.Add(PathOf(nMember), block.nError);
        break;
    }
    return false;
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
        m_reader.Release(nMember);
}

// Groups the members whose blocks (slot j of the buffer) hold the same
// count of the same bytes, keeping walk order inside every part.
std::vector<CContentRefiner::Part> CContentRefiner::SplitKept(const std::vector<int>& members,
                                                              const std::vector<size_t>& counts,
                                                              const std::vector<bool>& readable, size_t nBlock) const
{
    std::vector<Part> parts;
    std::vector<size_t> partSlot; // buffer slot of each part's first member
    std::unordered_map<uint64_t, std::vector<size_t>> buckets;
    const bool bHash = members.size() > kLinearSplitLimit;

    for (size_t j = 0; j < members.size(); ++j) {
        if (!readable[j])
            continue;
        const char* pBlock = m_reader.KeptBlock(j, nBlock);
        const auto sameAs = [&](size_t nPart) {
            return SameBlock(m_reader.KeptBlock(partSlot[nPart], nBlock), parts[nPart].nCount, pBlock, counts[j]);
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
    std::vector<size_t> counts(members.size(), 0);
    std::vector<bool> readable(members.size(), false);
    const bool bRead
        = m_reader.ReadInTurn(members, nOffset, nBlock, true, [&](size_t j, const BlockRead& block, const char*) {
              m_progress.Taken(members[j], block, nOffset);
              size_t nCount = 0;
              readable[j] = Settle(members[j], block, nCount);
              counts[j] = nCount;
          });
    if (!bRead)
        return {};
    return SplitKept(members, counts, readable, nBlock);
}

// Too many blocks to hold: bucket by a hash of each block, then check each
// bucket by bytes (the hash only narrows the search, it never decides).
std::vector<CContentRefiner::Part> CContentRefiner::SplitByHash(const std::vector<int>& members, uint64_t nOffset,
                                                                size_t nBlock)
{
    std::vector<Keyed> keyed;
    keyed.reserve(members.size());
    const bool bRead
        = m_reader.ReadInTurn(members, nOffset, nBlock, false, [&](size_t j, const BlockRead& block, const char* pBytes) {
              m_progress.Taken(members[j], block, nOffset);
              size_t nCount = 0;
              if (Settle(members[j], block, nCount))
                  keyed.push_back({BlockHash(pBytes, nCount), nCount, members[j]});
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
        // Checking buckets may take as long as reading them did: the
        // countdown moves as files turn out to have no copy.
        for (Part& part : checked) {
            if (part.members.size() == 1)
                m_progress.Settled(part.members);
            parts.push_back(std::move(part));
        }
        nStart = nEnd;
    }
    return parts;
}

// For a bucket too large to hold: compare every member with the first one,
// set aside those that differ, and go again with them.
std::vector<CContentRefiner::Part> CContentRefiner::SplitByRepresentative(std::vector<int> members,
                                                                          uint64_t nOffset, size_t nBlock)
{
    std::vector<Part> parts;
    while (!members.empty()) {
        Part part;
        std::vector<int> rest;
        const bool bRead = m_reader.ReadInTurn(
            members, nOffset, nBlock, false, [&](size_t j, const BlockRead& block, const char* pBytes) {
                m_progress.Taken(members[j], block, nOffset);
                size_t nCount = 0;
                if (!Settle(members[j], block, nCount))
                    return;
                if (part.members.empty()) {
                    part.nCount = nCount;
                    m_representative.assign(pBytes, pBytes + nCount);
                } else if (!SameBlock(m_representative.data(), part.nCount, pBytes, nCount)) {
                    rest.push_back(members[j]);
                    return;
                }
                part.members.push_back(members[j]);
            });
        if (!bRead)
            return {};
        if (!part.members.empty())
            parts.push_back(std::move(part));
        members = std::move(rest);
    }
    return parts;
}

void CContentRefiner::AddSet(const Part& part, CIdenticalSets& sets) const
{
    sets.BeginSet();
    for (int nMember : part.members) {
        const Candidate& candidate = m_candidates[static_cast<size_t>(nMember)];
        if (candidate.IsListed())
            sets.Add(candidate.nPos);
        else
            sets.Add(candidate.nPos, m_reader.IdOf(nMember));
    }
}

bool CContentRefiner::Refine(std::vector<Candidate> candidates, uint64_t nRecordedSize,
                             CIdenticalSets& sets, ClassWork* pWork)
{
    m_candidates = std::move(candidates);
    m_progress.Begin(m_candidates.size(), nRecordedSize, pWork);
    std::vector<CBlockReader::File> files(m_candidates.size());
    std::vector<int> all(m_candidates.size());
    for (size_t i = 0; i < m_candidates.size(); ++i) {
        files[i] = {m_candidates[i].nFolder, m_candidates[i].pszName, m_candidates[i].listed};
        all[i] = static_cast<int>(i);
    }
    m_reader.Begin(files);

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
        // A class lies where its first member does.
        const bool bLatencyBound = m_reader.IsLatencyBound(current.members.front());
        const size_t nBlock = BlockSize(current.nOffset, current.members.size(), nRecordedSize, bLatencyBound);
        std::vector<Part> parts = current.members.size() * nBlock <= kBufferBudget
            ? SplitSideBySide(current.members, current.nOffset, nBlock)
            : SplitByHash(current.members, current.nOffset, nBlock);
        if (m_bInterrupted) {
            m_reader.End(kBufferBudget);
            m_candidates.clear();
            m_bInterrupted = false;
            return false;
        }

        // A block never asks for more than one byte past the recorded size,
        // so a file that turns out longer has changed, just as one that ends
        // early has: neither matches anything. Members in no part could
        // not be read, and were settled then.
        const uint64_t nRemaining = nRecordedSize - current.nOffset;
        for (Part& part : parts) {
            const bool bFullBlock = part.nCount == nBlock && nBlock <= nRemaining;
            const bool bEndsAsRecorded = part.nCount == nRemaining && part.nCount < nBlock;
            if (part.members.size() >= 2 && bFullBlock) {
                pending.push_back({std::move(part.members), current.nOffset + nBlock});
                continue;
            }
            if (!bFullBlock && !bEndsAsRecorded) {
                // It ended early or went on past its end: its length is not
                // the one listed any more, so what it holds now was never
                // compared with files of its new length.
                for (int nMember : part.members)
                    m_skipped.Add(PathOf(nMember), kErrorChangedSinceListed);
            }
            if (part.members.size() >= 2 && bEndsAsRecorded)
                AddSet(part, sets);
            else
                m_progress.Settled(part.members);
            ReleaseAll(part.members);
        }
    }
    m_reader.End(kBufferBudget);
    m_candidates.clear();
    return true;
}
