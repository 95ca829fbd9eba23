#pragma once

#include "CBatchReader.h"
#include "CFirstBlockReader.h"
#include "CFolderDescriptors.h"
#include "CFolderTable.h"
#include "CReadOnlyFile.h"
#include "CSkippedEntries.h"
#include "CancelSignal.h"
#include "CString.h"
#include "DispatchTimer.h"
#include "FileId.h"

#include <cstdint>
#include <functional>
#include <memory>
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
// Only the file the walk listed under a name is ever read: a name that no
// longer names it (replaced, turned into a link or a FIFO) matches nothing
// and is reported as changed. A file that cannot be opened matches nothing
// and is reported; one whose length is no longer the recorded size matches
// nothing and is reported as changed too. Buffers and open files stay within fixed budgets whatever the
// number of files; when the system runs out of descriptors anyway, the
// refiner gives back its own and tries again.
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
    // of the files and folders a run may hold open.
    CContentRefiner(const CCancelSignal& cancel, CDispatchTimer& dispatch, const CFolderTable& folders,
                    CSkippedEntries& skipped, int nBudgetShares = 1);

    // Called whenever members' verdicts settle (they leave as unique,
    // unreadable, or in a finished set), with how many did; over one
    // completed Refine the counts add up to the number of candidates.
    void SetSettledCallback(std::function<void(size_t nMembers)> onSettled) { m_onSettled = std::move(onSettled); }

    // Fills sets with every group of two or more identical files. False when
    // the cancel signal was seen while reading. Throws CFileException when a
    // read fails part-way, CResourceExhausted when not even one more file
    // can be opened.
    bool Refine(std::vector<Candidate> candidates, uint64_t nRecordedSize, CIdenticalSets& sets);

private:
    struct Member
    {
        int32_t nPos = 0;
        uint32_t nFolder = 0;
        const char* pszName = "";
        CReadOnlyFile file;
        FileId id;                // the file it must be: as listed, or as first opened
        bool bKnown = false;      // id is set
        bool bListed = false;     // id is the one the walk listed
        bool bReadingOn = false;  // open and read past its first block: told to read ahead
        bool bAdvised = false;    // its next block was asked for ahead of its turn
        bool bAheadFailed = false; // opening it ahead of its turn failed, so:
        BlockRead::Outcome aheadOutcome = BlockRead::Outcome::NotOpened;
        int nAheadError = 0;
    };
    struct Keyed
    {
        uint64_t nHash;
        size_t nCount;
        int nMember;
    };
    struct Part
    {
        size_t nCount = 0;        // bytes the block held for these members
        std::vector<int> members; // indices into m_members, in walk order
    };

    static size_t BlockSize(uint64_t nOffset, size_t nMembers, uint64_t nRecordedSize);
    CString PathOf(const Member& member) const;
    BlockRead OpenMember(Member& member);
    bool MakeRoomForDescriptors();
    BlockRead ReadBlock(Member& member, uint64_t nOffset, char* pBuffer, size_t nBlock);
    bool Settle(Member& member, const BlockRead& block, size_t& nCount);
    void AdviseAhead(const std::vector<int>& members, size_t nNext, uint64_t nOffset, size_t nBlock,
                     size_t& nAdvised);
    void Release(Member& member);
    void ReleaseAll(const std::vector<int>& members);
    bool IsInterrupted();

    // Reads each member's block at nOffset into slotOf(j) and hands what it
    // came to, settled, to take(j, readable, nCount), in member order. The
    // first block goes through the first-block reader, the others file by
    // file. False when a cancel was seen.
    bool ReadInTurn(const std::vector<int>& members, uint64_t nOffset, size_t nBlock,
                    const CFirstBlockReader::SlotOf& slotOf,
                    const std::function<void(size_t, bool, size_t)>& take);
    size_t FirstBlockWindow() const;
    bool UsesLane(size_t nMembers) const;
    void AbandonBuffers();

    std::vector<Part> SplitSideBySide(const std::vector<int>& members, uint64_t nOffset, size_t nBlock);
    std::vector<Part> SplitByHash(const std::vector<int>& members, uint64_t nOffset, size_t nBlock);
    std::vector<Part> SplitByRepresentative(std::vector<int> members, uint64_t nOffset, size_t nBlock);
    std::vector<Part> SplitBuffer(const std::vector<int>& members, const std::vector<size_t>& counts,
                                  const std::vector<bool>& readable, size_t nBlock) const;

    const CCancelSignal& m_cancel;
    CDispatchTimer& m_dispatch;
    std::function<void(size_t)> m_onSettled;
    std::vector<Member> m_members;
    std::vector<char> m_buffer;
    std::vector<char> m_windowBuffer;
    int m_nOpenFiles = 0;
    bool m_bInterrupted = false; // a cancel was seen part-way through a split
    bool m_bFromDisk = false;    // the last block read unasked had to come from the disk
    int m_nOpenFileBudget;
    const CFolderTable& m_folders;
    CFolderDescriptors m_descriptors;
    CSkippedEntries& m_skipped;
    CBatchReader m_batch;
    CBatchLane m_lane; // after the buffers it reads into: it is stopped first
};
