#pragma once

#include "CBlockReader.h"
#include "CClassProgress.h"
#include "CFolderTable.h"
#include "CSkippedEntries.h"
#include "CancelSignal.h"
#include "CString.h"
#include "DispatchTimer.h"
#include "FileId.h"

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

// Sets of files of one size that turned out byte for byte identical, in
// walk order within each set. Kept flat: a run may find tens of thousands
// of sets of two. A member is its record's position; the file it opened is
// the one its record names, and only a record the walk saw no identity for
// keeps the identity it opened, beside the sets.
class CIdenticalSets
{
public:
    struct Member
    {
        int32_t nPos;
        int32_t nOwnId; // into the identities kept here, or -1: the record's own
    };

    void BeginSet() { m_starts.push_back(static_cast<uint32_t>(m_members.size())); }
    void Add(int32_t nPos) { m_members.push_back({nPos, -1}); }
    void Add(int32_t nPos, const FileId& id)
    {
        m_members.push_back({nPos, static_cast<int32_t>(m_ownIds.size())});
        m_ownIds.push_back(id);
    }
    void Append(const CIdenticalSets& other)
    {
        for (size_t nSet = 0; nSet < other.GetCount(); ++nSet) {
            BeginSet();
            for (const Member& member : other.MembersOf(nSet)) {
                if (member.nOwnId < 0)
                    Add(member.nPos);
                else
                    Add(member.nPos, other.m_ownIds[static_cast<size_t>(member.nOwnId)]);
            }
        }
    }

    size_t GetCount() const { return m_starts.size(); }
    std::span<const Member> MembersOf(size_t nSet) const
    {
        const size_t nEnd = nSet + 1 < m_starts.size() ? m_starts[nSet + 1] : m_members.size();
        return std::span<const Member>(m_members).subspan(m_starts[nSet], nEnd - m_starts[nSet]);
    }
    const FileId& OwnIdOf(const Member& member) const { return m_ownIds[static_cast<size_t>(member.nOwnId)]; }

private:
    std::vector<Member> m_members;
    std::vector<uint32_t> m_starts;
    std::vector<FileId> m_ownIds;
};

// Sorts files of one recorded size into sets of identical contents. The
// files are read side by side, block by block, and split wherever their
// blocks differ, so each byte is read once however many files share a size.
// When too many files share a block to hold all their blocks at once, they
// are first bucketed by a hash of the block and each bucket is then checked
// byte by byte, which reads the shared blocks a second time. Equality is
// always decided by comparing bytes.
//
// Every block comes from the block reader, which holds each file to the
// one the walk listed. A file that cannot be opened matches nothing and is
// reported; one that is no longer the file listed, or whose length is no
// longer the recorded size, matches nothing and is reported as changed.
class CContentRefiner
{
public:
    struct Candidate
    {
        int32_t nPos;
        uint32_t nFolder;      // in the folder table
        const char* pszName;
        FileId listed{};       // the file the walk saw under the name; all zero: unknown

        bool IsListed() const { return !(listed == FileId{}); }
    };

    // nBudgetShares: how many refiners work at once, each with its share
    // of the files and folders a run may hold open. devices: the run's.
    CContentRefiner(const CCancelSignal& cancel, CDispatchTimer& dispatch, const CFolderTable& folders,
                    CDeviceTable& devices, CSkippedEntries& skipped, int nBudgetShares = 1);

    // Called whenever members' verdicts settle outside any set (they leave
    // as unique, unreadable or changed), with how many did; members of the
    // sets found are left to the caller, who lists them.
    void SetSettledCallback(std::function<void(size_t nMembers)> onSettled)
    {
        m_progress.SetSettledCallback(std::move(onSettled));
    }

    // Fills sets with every group of two or more identical files. False when
    // the cancel signal was seen while reading. A file that cannot be read
    // to its end is skipped like one that cannot be opened. Throws
    // CResourceExhausted when not even one more file can be opened. The
    // work done is counted in pWork, when given.
    bool Refine(std::vector<Candidate> candidates, uint64_t nRecordedSize, CIdenticalSets& sets,
                ClassWork* pWork = nullptr);

private:
    struct Part
    {
        size_t nCount = 0;        // bytes the block held for these members
        std::vector<int> members; // indices into m_candidates, in walk order
    };

    static size_t BlockSize(uint64_t nOffset, size_t nMembers, uint64_t nRecordedSize, bool bLatencyBound);
    CString PathOf(int nMember) const;
    bool Settle(int nMember, const BlockRead& block, size_t& nCount);
    void ReleaseAll(const std::vector<int>& members);
    bool IsInterrupted();

    std::vector<Part> SplitSideBySide(const std::vector<int>& members, uint64_t nOffset, size_t nBlock);
    std::vector<Part> SplitByHash(const std::vector<int>& members, uint64_t nOffset, size_t nBlock);
    std::vector<Part> SplitByRepresentative(std::vector<int> members, uint64_t nOffset, size_t nBlock);
    std::vector<Part> SplitKept(const std::vector<int>& members, const std::vector<size_t>& counts,
                                const std::vector<bool>& readable, size_t nBlock) const;
    void AddSet(const Part& part, CIdenticalSets& sets) const;

    const CCancelSignal& m_cancel;
    CDispatchTimer& m_dispatch;
    CClassProgress m_progress;
    std::vector<Candidate> m_candidates;
    std::vector<char> m_representative; // a bucket's first block, while the others are read against it
    bool m_bInterrupted = false; // a cancel was seen part-way through a split
    const CFolderTable& m_folders;
    CSkippedEntries& m_skipped;
    CBlockReader m_reader;
};
