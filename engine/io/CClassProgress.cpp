/*
 * Packs each member's read-to mark and two flags into one word, turning blocks taken into work
 * done and settled members' unread bytes into work spared. Begin must come first, as Taken and
 * Settled index the words it sizes. Tell lets each member be reported and spared only once.
 */
#include "CClassProgress.h"

#include <algorithm>

namespace {

constexpr uint64_t kTold = uint64_t{1} << 63;
constexpr uint64_t kOpened = uint64_t{1} << 62;
// The low 62 bits: a mark below 2^62 leaves both flags alone.
constexpr uint64_t kReadTo = kOpened - 1;

} // namespace

int ClassWork::Percent(uint64_t nMost) const
{
    const uint64_t nSpare = nSpared.load(std::memory_order_relaxed);
    const uint64_t nLeft = nMost > nSpare ? nMost - nSpare : 0;
    if (nLeft == 0)
        return 100;
    // Of 1000 with 400 spared, 300 done gives 300 * 100 / 600 = 50; the cap keeps the result
    // within 100.
    const uint64_t nDoneNow = std::min(nDone.load(std::memory_order_relaxed), nLeft);
    return static_cast<int>(nDoneNow * 100 / nLeft);
}

void CClassProgress::Begin(size_t nMembers, uint64_t nRecordedSize, ClassWork* pWork)
{
    m_members.assign(nMembers, 0);
    m_nSize = nRecordedSize;
    m_pWork = pWork;
}

// Blocks read again (a bucket checked byte by byte) add no work: only
// bytes past what was counted do.
void CClassProgress::Taken(int nMember, const BlockRead& block, uint64_t nOffset)
{
    uint64_t& word = m_members[static_cast<size_t>(nMember)];
    uint64_t nWork = 0;
    if (!(word & kOpened)) {
        word |= kOpened;
        nWork += ClassWork::kOpenCost;
    }
    if (block.outcome == BlockRead::Outcome::Read) {
        // Capped at the recorded size, so a grown file adds no extra work. With 4096 counted, a
        // block ending at 6000 adds 1904.
        const uint64_t nEnd = std::min<uint64_t>(nOffset + block.nCount, m_nSize);
        if (nEnd > (word & kReadTo)) {
            nWork += nEnd - (word & kReadTo);
            word = (word & ~kReadTo) | nEnd;
        }
    }
    if (m_pWork)
        m_pWork->nDone.fetch_add(nWork, std::memory_order_relaxed);

    uint64_t nSpared = 0;
    if (block.outcome != BlockRead::Outcome::Read && Tell(nMember, nSpared)) {
        if (m_pWork && nSpared != 0)
            m_pWork->nSpared.fetch_add(nSpared, std::memory_order_relaxed);
        if (m_onSettled)
            m_onSettled(1);
    }
}

void CClassProgress::Settled(const std::vector<int>& members)
{
    size_t nTold = 0;
    uint64_t nSpared = 0;
    for (int nMember : members)
        nTold += Tell(nMember, nSpared) ? 1 : 0;
    if (m_pWork && nSpared != 0)
        m_pWork->nSpared.fetch_add(nSpared, std::memory_order_relaxed);
    if (m_onSettled && nTold != 0)
        m_onSettled(nTold);
}

// What the member never needed to have read is work the class is spared.
bool CClassProgress::Tell(int nMember, uint64_t& nSpared)
{
    uint64_t& word = m_members[static_cast<size_t>(nMember)];
    if (word & kTold)
        return false;
    word |= kTold;
    // A 10000-byte member read to 4096 spares 5904; its opening cost is not spared.
    nSpared += m_nSize - std::min(word & kReadTo, m_nSize);
    return true;
}
