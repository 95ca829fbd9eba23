#pragma once

#include "CBatchReader.h"
#include "CFolderDescriptors.h"
#include "CFolderTable.h"
#include "CReadOnlyFile.h"
#include "CSkippedEntries.h"
#include "CancelSignal.h"
#include "CString.h"
#include "DispatchTimer.h"
#include "FileId.h"
#include "SecondThread.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <span>
#include <vector>

// Sets of files of one size that turned out byte for byte identical, in
// walk order within each set, each member with the identity of the file it
// opened. Kept flat: a run may find tens of thousands of sets of two.
class CIdenticalSets
{
public:
    struct Member
    {
        int32_t nPos;
        FileId id;
    };

    void BeginSet() { m_starts.push_back(static_cast<uint32_t>(m_members.size())); }
    void Add(int32_t nPos, const FileId& id) { m_members.push_back({nPos, id}); }
    void Append(const CIdenticalSets& other)
    {
        for (size_t nSet = 0; nSet < other.GetCount(); ++nSet) {
            BeginSet();
            for (const Member& member : other.MembersOf(nSet))
                m_members.push_back(member);
        }
    }

    size_t GetCount() const { return m_starts.size(); }
    std::span<const Member> MembersOf(size_t nSet) const
    {
        const size_t nEnd = nSet + 1 < m_starts.size() ? m_starts[nSet + 1] : m_members.size();
        return std::span<const Member>(m_members).subspan(m_starts[nSet], nEnd - m_starts[nSet]);
    }

private:
    std::vector<Member> m_members;
    std::vector<uint32_t> m_starts;
};

// Sorts files of one recorded size into sets of identical contents. The
// files are read side by side, block by block, and split wherever their
// blocks differ, so each byte is read once however many files share a size.
// When too many files share a block to hold all their blocks at once, they
// are first bucketed by a hash of the block and each bucket is then checked
// byte by byte, which reads the shared blocks a second time. Equality is
// always decided by comparing bytes. A file that cannot be opened, or
// whose length is no longer the recorded size, matches nothing; one that
// cannot be opened is also reported as skipped. Buffers and open files stay
// within fixed budgets whatever the number of files; when the system runs
// out of descriptors anyway, the refiner gives back its own and tries again.
class CContentRefiner
{
public:
    struct Candidate
    {
        int32_t nPos;
        uint32_t nFolder;      // in the folder table
        const char* pszName;
    };

    // nBudgetShares: how many refiners work at once, each with its share
    // of the files and folders a run may hold open.
    CContentRefiner(const CCancelSignal& cancel, CDispatchTimer& dispatch, const CFolderTable& folders,
                    CSkippedEntries& skipped, int nBudgetShares = 1);

    // Called whenever members' verdicts settle (they leave as unique,
    // unreadable, or in a finished set), with how many did; over one
    // completed Refine the counts add up to the number of candidates.
    void SetSettledCallback(std::function<void(size_t nMembers)> onSettled) { m_onSettled = std::move(onSettled); }

    // Lets the reading of large classes be shared with that thread while
    // it is idle. Results stay exactly those of reading on one thread.
    void SetSecondThread(ISecondThread* pSecond) { m_pSecond = pSecond; }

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
        FileId id;
        bool bSeen = false;
        bool bReadingOn = false;  // open and read past its first block: told to read ahead
        bool bAdvised = false;    // its next block was asked for ahead of its turn
        bool bOpenFailed = false; // opening it ahead of its turn failed (and was reported)
    };
    struct Keyed
    {
        uint64_t nHash;
        size_t nCount;
        int nMember;
    };
    // One member's block read while the reading was shared: what became of
    // it, for the run's thread to take in member order.
    struct SharedRead
    {
        bool bDone = false;     // false: left for the run's thread to read
        bool bReadable = false;
        size_t nCount = 0;
        uint64_t nHash = 0;
        bool bWaited = false;   // its block had to come from the disk
        int nSkipError = 0;     // could not be opened: to be reported
        std::exception_ptr error;
    };
    struct Part
    {
        size_t nCount = 0;        // bytes the block held for these members
        std::vector<int> members; // indices into m_members, in walk order
    };

    static size_t BlockSize(uint64_t nOffset, size_t nMembers, uint64_t nRecordedSize);
    CString PathOf(const Member& member) const;
    bool OpenMember(Member& member);
    bool MakeRoomForDescriptors();
    bool ReadBlock(Member& member, uint64_t nOffset, char* pBuffer, size_t nBlock, size_t& nGot);
    void AdviseAhead(const std::vector<int>& members, size_t nNext, uint64_t nOffset, size_t nBlock,
                     size_t& nAdvised);
    void Release(Member& member);
    void ReleaseAll(const std::vector<int>& members);
    bool IsInterrupted();

    std::vector<Part> SplitSideBySide(const std::vector<int>& members, uint64_t nOffset, size_t nBlock);
    std::vector<Part> SplitByHash(const std::vector<int>& members, uint64_t nOffset, size_t nBlock);
    bool ReadAndHash(int nMember, uint64_t nOffset, size_t nBlock, std::vector<Keyed>& keyed);
    bool ShouldShare(size_t nMembers) const;
    bool HashShared(const std::vector<int>& members, uint64_t nOffset, size_t nBlock,
                    std::vector<Keyed>& keyed);
    void ReadSharedLoop(const std::vector<int>& members, uint64_t nOffset, size_t nBlock,
                        std::vector<SharedRead>& reads, bool bHere);
    bool ReadShared(Member& member, CFolderDescriptors& descriptors, uint64_t nOffset, char* pBuffer,
                    size_t nBlock, SharedRead& read) const;
    // First blocks: no file is open yet, and most files are read no further.
    static bool IsBatchedRead(uint64_t nOffset) { return nOffset == 0; }
    void ReadWholeBatch(CBatchReader& reader, CFolderDescriptors& descriptors, std::span<const int> members,
                        size_t nBlock, char* pBuffers, std::span<SharedRead> reads);
    bool TakeBatched(Member& member, const SharedRead& read, size_t& nCount);
    std::vector<Part> SplitByRepresentative(std::vector<int> members, uint64_t nOffset, size_t nBlock);
    std::vector<Part> SplitBuffer(const std::vector<int>& members, const std::vector<size_t>& counts,
                                  const std::vector<bool>& readable, size_t nBlock) const;

    const CCancelSignal& m_cancel;
    CDispatchTimer& m_dispatch;
    std::function<void(size_t)> m_onSettled;
    std::vector<Member> m_members;
    std::vector<char> m_buffer;
    int m_nOpenFiles = 0;
    bool m_bInterrupted = false; // a cancel was seen part-way through a split
    bool m_bFromDisk = false;    // the last block read unasked had to come from the disk
    int m_nOpenFileBudget;
    const CFolderTable& m_folders;
    CFolderDescriptors m_descriptors;
    CSkippedEntries& m_skipped;

    CBatchReader m_batch;                  // first blocks, many files at a time
    std::vector<char> m_batchBuffer;

    ISecondThread* m_pSecond = nullptr;
    std::unique_ptr<CFolderDescriptors> m_pSecondDescriptors; // the second thread's, while it shares
    std::vector<char> m_secondBuffer;
    CBatchReader m_secondBatch;
    std::vector<char> m_secondBatchBuffer;
    std::atomic<size_t> m_nNextShared{0};  // next member of a shared loop to be claimed
    std::atomic<bool> m_bStopSharing{false};
};
