#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

// The block pointers of a CEntryList. Most lists are groups of two or
// three records in one reserved block: its pointer is kept here, with no
// allocation of its own (a run makes tens of thousands of such groups).
// Growing past one block allocates, and throws std::bad_alloc when it
// cannot.
template <typename T>
class CBlockPointers
{
public:
    CBlockPointers() = default;
    ~CBlockPointers() { delete[] m_pMore; }
    CBlockPointers(const CBlockPointers&) = delete;
    CBlockPointers& operator=(const CBlockPointers&) = delete;
    CBlockPointers(CBlockPointers&& other) noexcept { TakeFrom(other); }
    CBlockPointers& operator=(CBlockPointers&& other) noexcept
    {
        if (this != &other) {
            delete[] m_pMore;
            TakeFrom(other);
        }
        return *this;
    }

    size_t size() const { return m_nSize; }
    bool empty() const { return m_nSize == 0; }
    T*& operator[](size_t nIndex) { return nIndex == 0 ? m_pFirst : m_pMore[nIndex - 1]; }
    T* operator[](size_t nIndex) const { return nIndex == 0 ? m_pFirst : m_pMore[nIndex - 1]; }

    void push_back(T* pBlock)
    {
        if (m_nSize > 0 && m_nSize - 1 == m_nMoreCapacity) {
            const uint32_t nCapacity = std::max<uint32_t>(4, 2 * m_nMoreCapacity);
            T** pMore = new T*[nCapacity];
            std::copy(m_pMore, m_pMore + m_nMoreCapacity, pMore);
            delete[] m_pMore;
            m_pMore = pMore;
            m_nMoreCapacity = nCapacity;
        }
        (*this)[m_nSize++] = pBlock;
    }
    void pop_back() { --m_nSize; }
    void clear() { m_nSize = 0; }
    void shrink_to_fit()
    {
        if (m_nSize <= 1) {
            delete[] m_pMore;
            m_pMore = nullptr;
            m_nMoreCapacity = 0;
        }
    }

private:
    void TakeFrom(CBlockPointers& other)
    {
        m_pFirst = std::exchange(other.m_pFirst, nullptr);
        m_pMore = std::exchange(other.m_pMore, nullptr);
        m_nSize = std::exchange(other.m_nSize, 0);
        m_nMoreCapacity = std::exchange(other.m_nMoreCapacity, 0);
    }

    T* m_pFirst = nullptr;
    T** m_pMore = nullptr; // blocks 1 and on
    uint32_t m_nSize = 0;
    uint32_t m_nMoreCapacity = 0;
};

// Ordered list that owns copies of fixed-size records.
//
// Copies live in blocks that double in size up to 4096 records, then in
// blocks of 4096 records each, so a two-record group costs two records and a
// million-record work list costs little beyond the records themselves.
// Appends, reads by position and removal of the head are O(1); a stored
// copy never moves while it is in the list, except when a record before it
// is removed. A list whose size is known up front (a group) can take its
// room in one piece with Reserve.
//
// Not a std::deque: a run makes tens of thousands of groups of two or three
// records, and a deque takes a 512-byte block and its map for each of them
// however few records it holds; and an append here reports a failure to
// find memory instead of throwing from the middle of a walk.
template <typename T>
class CEntryList
{
    static_assert(std::is_trivially_copyable_v<T>, "records are copied byte for byte");

public:
    CEntryList() = default;
    ~CEntryList() { RemoveAll(); }
    CEntryList(const CEntryList&) = delete;
    CEntryList& operator=(const CEntryList&) = delete;
    CEntryList(CEntryList&& other) noexcept { MoveFrom(other); }
    CEntryList& operator=(CEntryList&& other) noexcept
    {
        if (this != &other) {
            RemoveAll();
            MoveFrom(other);
        }
        return *this;
    }

    // Appends a copy of nBytes at pSource, which must be one whole record.
    // False, with the list unchanged, when that is not so or memory is short.
    bool AddTail(const T* pSource, size_t nBytes)
    {
        if (!pSource || nBytes != sizeof(T))
            return false;
        return AddTail(*pSource);
    }

    // Sets aside room for nRecords in one piece, for a list whose final size
    // is known before it is filled. Only an empty list takes it; false when
    // memory is short (the list then grows as usual).
    bool Reserve(int nRecords)
    {
        if (m_nCount != 0 || nRecords <= 0 || !m_blocks.empty())
            return false;
        void* pMemory = ::operator new(static_cast<size_t>(nRecords) * sizeof(T), std::nothrow);
        if (!pMemory)
            return false;
        try {
            m_blocks.push_back(static_cast<T*>(pMemory));
        } catch (const std::bad_alloc&) {
            ::operator delete(pMemory, std::nothrow);
            return false;
        }
        m_nReserved = static_cast<size_t>(nRecords);
        return true;
    }

    bool AddTail(const T& record)
    {
        const size_t nPhysical = m_nHead + static_cast<size_t>(m_nCount);
        if (m_nCount == kMaxCount || !EnsureBlockFor(nPhysical))
            return false;
        std::memcpy(Slot(nPhysical), &record, sizeof(T));
        ++m_nCount;
        return true;
    }

    T* GetAt(int nPos) { return IsValidPos(nPos) ? Slot(m_nHead + static_cast<size_t>(nPos)) : nullptr; }
    const T* GetAt(int nPos) const
    {
        return IsValidPos(nPos) ? Slot(m_nHead + static_cast<size_t>(nPos)) : nullptr;
    }

    int GetCount() const { return m_nCount; }

    void RemoveAt(int nPos)
    {
        if (!IsValidPos(nPos))
            return;
        if (nPos == 0) {
            DropHead();
            return;
        }
        for (int i = nPos; i + 1 < m_nCount; ++i)
            std::memcpy(GetAt(i), GetAt(i + 1), sizeof(T));
        --m_nCount;
    }

    void RemoveHead()
    {
        if (m_nCount > 0)
            RemoveAt(0);
    }

    // Removes every record for which keep(position, record) is false, keeping
    // the order of the rest; one pass, however many go.
    template <typename KeepFn>
    void RemoveUnless(KeepFn keep)
    {
        int nKept = 0;
        for (int i = 0; i < m_nCount; ++i) {
            if (!keep(i, *GetAt(i)))
                continue;
            if (nKept != i)
                std::memcpy(GetAt(nKept), GetAt(i), sizeof(T));
            ++nKept;
        }
        m_nCount = nKept;
        if (m_nCount == 0)
            RemoveAll();
    }

    void RemoveAll()
    {
        for (size_t nBlock = 0; nBlock < m_blocks.size(); ++nBlock)
            FreeBlock(nBlock);
        m_blocks.clear();
        m_blocks.shrink_to_fit();
        m_nReserved = 0;
        m_nHead = 0;
        m_nCount = 0;
    }

private:
    static constexpr size_t kFirstBlock = 2;
    static constexpr size_t kLastGrowingBlock = 4096;
    static constexpr size_t kGrowingBlocks = std::countr_zero(kLastGrowingBlock / kFirstBlock) + 1; // 2 .. 4096
    static constexpr size_t kGrowingCapacity = 2 * kLastGrowingBlock - kFirstBlock;                 // sum of those
    // Past the growing blocks, every block holds as many records as the
    // last growing one: a work list consumed from its head gives memory
    // back in steps small enough for the groups made meanwhile to reuse.
    static constexpr size_t kFixedBlock = kLastGrowingBlock;
    static constexpr int kMaxCount = 0x7fffffff;

    // Growing blocks after the reserved one: 2, 4, ... kLastGrowingBlock
    // records, then kFixedBlock each. Block 0 is the reserved block (maybe
    // empty).
    static size_t GrowingBlockOf(size_t nIndex)
    {
        if (nIndex < kGrowingCapacity)
            return std::bit_width(nIndex + kFirstBlock) - 2;
        return kGrowingBlocks + (nIndex - kGrowingCapacity) / kFixedBlock;
    }

    static size_t GrowingBlockStart(size_t nBlock)
    {
        if (nBlock < kGrowingBlocks)
            return (kFirstBlock << nBlock) - kFirstBlock;
        return kGrowingCapacity + (nBlock - kGrowingBlocks) * kFixedBlock;
    }

    static size_t GrowingBlockCapacity(size_t nBlock)
    {
        return nBlock < kGrowingBlocks ? kFirstBlock << nBlock : kFixedBlock;
    }

    static T* AllocateBlock(size_t nRecords)
    {
        return static_cast<T*>(::operator new(nRecords * sizeof(T), std::nothrow));
    }

    void FreeBlock(size_t nBlock)
    {
        T* pBlock = m_blocks[nBlock];
        m_blocks[nBlock] = nullptr;
        ::operator delete(pBlock, std::nothrow);
    }

    size_t BlockOf(size_t nPhysical) const
    {
        return nPhysical < m_nReserved ? 0 : 1 + GrowingBlockOf(nPhysical - m_nReserved);
    }

    bool IsValidPos(int nPos) const { return nPos >= 0 && nPos < m_nCount; }

    T* Slot(size_t nPhysical) const
    {
        if (nPhysical < m_nReserved)
            return m_blocks[0] + nPhysical;
        const size_t nIndex = nPhysical - m_nReserved;
        const size_t nBlock = GrowingBlockOf(nIndex);
        return m_blocks[1 + nBlock] + (nIndex - GrowingBlockStart(nBlock));
    }

    bool EnsureBlockFor(size_t nPhysical)
    {
        const size_t nBlock = BlockOf(nPhysical);
        if (nBlock < m_blocks.size())
            return true;
        try {
            if (m_blocks.empty())
                m_blocks.push_back(nullptr); // no reserved block
            m_blocks.push_back(nullptr);
        } catch (const std::bad_alloc&) {
            return false;
        }
        m_blocks[nBlock] = AllocateBlock(GrowingBlockCapacity(nBlock - 1));
        if (m_blocks[nBlock])
            return true;
        m_blocks.pop_back();
        return false;
    }

    // Removing the head only moves the start; a block the start has left
    // behind is released at once, so a list consumed from its head shrinks.
    void DropHead()
    {
        const size_t nOldBlock = BlockOf(m_nHead);
        ++m_nHead;
        --m_nCount;
        if (m_nCount == 0) {
            RemoveAll();
            return;
        }
        if (BlockOf(m_nHead) != nOldBlock)
            FreeBlock(nOldBlock);
    }

    void MoveFrom(CEntryList& other)
    {
        m_blocks = std::move(other.m_blocks);
        m_nReserved = other.m_nReserved;
        m_nHead = other.m_nHead;
        m_nCount = other.m_nCount;
        other.m_blocks.clear();
        other.m_nReserved = 0;
        other.m_nHead = 0;
        other.m_nCount = 0;
    }

    CBlockPointers<T> m_blocks;
    size_t m_nReserved = 0;
    size_t m_nHead = 0;
    int m_nCount = 0;
};
