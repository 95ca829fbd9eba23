#pragma once

#include "CBlockReader.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// How far the reading of one size class has come, for the status: the work
// done (each byte of a member read once, and a fixed cost for opening it),
// against the work the class could take, less what members settled early
// will never need. Written by the thread that reads the class, read by the
// run's thread; counts only, nothing is decided by them.
struct ClassWork
{
    // Opening a file and reading its first block costs about as much as
    // reading this many bytes more of a file already open: without it a
    // class of many files would show no headway while first blocks are read.
    static constexpr uint64_t kOpenCost = 64 * 1024;

    std::atomic<uint64_t> nDone{0};
    std::atomic<uint64_t> nSpared{0};

    static uint64_t MostFor(size_t nMembers, uint64_t nSize) { return nMembers * (nSize + kOpenCost); }
    void Reset()
    {
        nDone = 0;
        nSpared = 0;
    }
    // Share of the class's work done, 0 to 100, given the most it could take.
    int Percent(uint64_t nMost) const;
};

// Follows each member of the class being read: how much of it was read, and
// whether it was told settled. A member that could not be read is told at
// once; one that matches nothing when a split is made (a bucket checked,
// a class's blocks compared) is told then, so the countdown moves while a
// large class is checked. Members of the sets found are not told here:
// they leave the count as their groups are listed. Each member is told once.
class CClassProgress
{
public:
    void SetSettledCallback(std::function<void(size_t nMembers)> onSettled) { m_onSettled = std::move(onSettled); }

    // pWork may be null: the class's work is then not counted.
    void Begin(size_t nMembers, uint64_t nRecordedSize, ClassWork* pWork);
    void Taken(int nMember, const BlockRead& block, uint64_t nOffset);
    void Settled(const std::vector<int>& members);

private:
    bool Tell(int nMember, uint64_t& nSpared);

    std::function<void(size_t)> m_onSettled;
    // Per member: the end of what was counted as read, and two flags.
    std::vector<uint64_t> m_members;
    uint64_t m_nSize = 0;
    ClassWork* m_pWork = nullptr;
};
