#pragma once

#include "CancelSignal.h"
#include "CFolderHandles.h"
#include "CReadOnlyFile.h"
#include "CString.h"
#include "DispatchTimer.h"
#include "FileId.h"

#include <cstdint>
#include <functional>
#include <vector>

// Files of one size that turned out byte for byte identical, in walk order,
// each with the identity of the file it opened.
struct IdenticalSet
{
    std::vector<int32_t> positions;
    std::vector<FileId> ids;
};

// Sorts files of one recorded size into sets of identical contents. The
// files are read side by side, block by block, and split wherever their
// blocks differ, so each byte is read once however many files share a size.
// When too many files share a block to hold all their blocks at once, they
// are first bucketed by a hash of the block and each bucket is then checked
// byte by byte, which reads the shared blocks a second time. Equality is
// always decided by comparing bytes. A file that cannot be opened, or
// that ends at another offset than the others, matches nothing. Buffers and
// open files stay within fixed budgets whatever the number of files.
class CContentRefiner
{
public:
    struct Candidate
    {
        int32_t nPos;
        CString strPath;    // full path
        uint32_t nNameAt;   // where the file's name starts in strPath
    };

    CContentRefiner(const CCancelSignal& cancel, CDispatchTimer& dispatch);

    // Called whenever members' verdicts settle (they leave as unique,
    // unreadable, or in a finished set), with how many did; over one
    // completed Refine the counts add up to the number of candidates.
    void SetSettledCallback(std::function<void(size_t nMembers)> onSettled) { m_onSettled = std::move(onSettled); }

    // Fills sets with every group of two or more identical files. False when
    // the cancel signal was seen while reading. Throws CFileException when a
    // read fails part-way.
    bool Refine(std::vector<Candidate> candidates, uint64_t nRecordedSize, std::vector<IdenticalSet>& sets);

private:
    struct Member
    {
        int32_t nPos = 0;
        CString strPath;
        uint32_t nNameAt = 0;
        CReadOnlyFile file;
        FileId id;
        bool bSeen = false;
    };
    struct Part
    {
        size_t nCount = 0;        // bytes the block held for these members
        std::vector<int> members; // indices into m_members, in walk order
    };

    static size_t BlockSize(uint64_t nOffset, size_t nMembers, uint64_t nRecordedSize);
    bool ReadBlock(Member& member, uint64_t nOffset, char* pBuffer, size_t nBlock, size_t& nGot);
    void Release(Member& member);
    void ReleaseAll(const std::vector<int>& members);
    bool IsInterrupted();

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
    int m_nOpenFiles = 0;
    bool m_bInterrupted = false; // a cancel was seen part-way through a split
    int m_nOpenFileBudget;
    CFolderHandles m_folders;
};
