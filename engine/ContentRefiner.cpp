#include "ContentRefiner.h"

#include "ResourceLimits.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace {

constexpr size_t kFirstBlock = 4096;
constexpr size_t kLargestBlock = 4 * 1024 * 1024;
constexpr size_t kSmallestBlock = 512;
// Block buffers of all the files read side by side share this much memory.
constexpr size_t kBufferBudget = 8 * 1024 * 1024;
// Up to this many distinct blocks are told apart by direct comparison; more
// are first bucketed by a hash (the hash only narrows, bytes decide).
constexpr size_t kLinearSplitLimit = 8;

uint64_t BlockHash(const char* p, size_t n)
{
    uint64_t h = 0x9E3779B97F4A7C15ull ^ n;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        h = (h ^ w) * 0xBF58476D1CE4E5B9ull;
        h ^= h >> 29;
    }
    for (; i < n; ++i)
        h = (h ^ static_cast<unsigned char>(p[i])) * 0x94D049BB133111EBull;
    return h;
}

} // namespace

CContentRefiner::CContentRefiner(const CCancelSignal& cancel, CDispatchTimer& dispatch)
    : m_cancel(cancel), m_dispatch(dispatch), m_nOpenFileBudget(GetOpenFileBudget())
{
}

// Blocks grow after the first, shrink as more files share the buffer, and
// never ask for much more than the recorded size leaves: one byte past it is
// enough to see a file end where it should (or not).
size_t CContentRefiner::BlockSize(uint64_t nOffset, size_t nMembers, uint64_t nRecordedSize)
{
    const size_t nCeiling = nOffset == 0 ? kFirstBlock : kLargestBlock;
    size_t nBlock = kBufferBudget / std::max<size_t>(nMembers, 1);
    nBlock -= nBlock % kSmallestBlock;
    if (nOffset <= nRecordedSize && nRecordedSize - nOffset < nBlock)
        nBlock = static_cast<size_t>(nRecordedSize - nOffset) + 1;
    return std::clamp(nBlock, kSmallestBlock, nCeiling);
}

// Reads one block of a member, opening it if needed. Files stay open while
// the budget allows; the rest are opened for each block. False when the file
// cannot be opened (any more), or is no longer the file first opened.
bool CContentRefiner::ReadBlock(Member& member, uint64_t nOffset, char* pBuffer, size_t nBlock, size_t& nGot)
{
    if (!member.file.IsOpen()) {
        if (!member.file.Open(member.strPath))
            return false;
        if (member.bSeen && !(member.file.GetId() == member.id)) {
            member.file.Close();
            return false;
        }
        member.id = member.file.GetId();
        member.bSeen = true;
        ++m_nOpenFiles;
    }
    nGot = member.file.ReadAt(nOffset, pBuffer, nBlock);
    if (m_nOpenFiles > m_nOpenFileBudget)
        Release(member);
    return true;
}

void CContentRefiner::Release(Member& member)
{
    if (!member.file.IsOpen())
        return;
    member.file.Close();
    --m_nOpenFiles;
}

// Groups the members whose blocks (slot j of the buffer) hold the same
// count of the same bytes, keeping walk order inside every part.
std::vector<CContentRefiner::Part> CContentRefiner::Split(const std::vector<int>& members,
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

bool CContentRefiner::Refine(std::vector<Candidate> candidates, uint64_t nRecordedSize,
                             std::vector<IdenticalSet>& sets)
{
    m_members.clear();
    m_members.resize(candidates.size());
    std::vector<int> all(candidates.size());
    for (size_t i = 0; i < candidates.size(); ++i) {
        m_members[i].nPos = candidates[i].nPos;
        m_members[i].strPath = std::move(candidates[i].strPath);
        all[i] = static_cast<int>(i);
    }

    struct Pending
    {
        std::vector<int> members;
        uint64_t nOffset;
    };
    std::vector<Pending> pending;
    pending.push_back({std::move(all), 0});
    std::vector<size_t> counts;
    std::vector<bool> readable;

    while (!pending.empty()) {
        Pending current = std::move(pending.back());
        pending.pop_back();
        if (m_cancel.IsRaised()) {
            for (Member& member : m_members)
                Release(member);
            return false;
        }
        m_dispatch.DispatchIfDue();

        const size_t nBlock = BlockSize(current.nOffset, current.members.size(), nRecordedSize);
        if (m_buffer.size() < nBlock * current.members.size())
            m_buffer.resize(nBlock * current.members.size());
        counts.assign(current.members.size(), 0);
        readable.assign(current.members.size(), false);
        for (size_t j = 0; j < current.members.size(); ++j) {
            Member& member = m_members[static_cast<size_t>(current.members[j])];
            readable[j] = ReadBlock(member, current.nOffset, m_buffer.data() + j * nBlock, nBlock, counts[j]);
        }

        for (Part& part : Split(current.members, counts, readable, nBlock)) {
            const bool bEnded = part.nCount < nBlock;
            if (part.members.size() >= 2 && !bEnded) {
                pending.push_back({std::move(part.members), current.nOffset + nBlock});
                continue;
            }
            if (part.members.size() >= 2) {
                IdenticalSet& set = sets.emplace_back();
                for (int nMember : part.members) {
                    set.positions.push_back(m_members[static_cast<size_t>(nMember)].nPos);
                    set.ids.push_back(m_members[static_cast<size_t>(nMember)].id);
                }
            }
            for (int nMember : part.members)
                Release(m_members[static_cast<size_t>(nMember)]);
        }
        for (size_t j = 0; j < current.members.size(); ++j)
            if (!readable[j])
                Release(m_members[static_cast<size_t>(current.members[j])]);
    }
    // A large class can leave a big buffer behind; later classes rarely need it.
    if (m_buffer.size() > kBufferBudget)
        std::vector<char>().swap(m_buffer);
    m_members.clear();
    return true;
}
