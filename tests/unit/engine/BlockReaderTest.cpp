// The block reader: whichever way a block is read (a batch through the
// ring, file by file), a file's outcome is the same, and a ring that had
// to be left with reads still owed costs its buffers once, not once a file.

#include "CBatchReader.h"
#include "CBlockReader.h"
#include "CFolderTable.h"
#include "CTempTree.h"
#include "CancelSignal.h"
#include "ContentRefiner.h"
#include "DispatchTimer.h"
#include "SystemCalls.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <malloc.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

FileId IdOfPath(const CString& strPath)
{
    struct stat status{};
    if (lstat(strPath.c_str(), &status) != 0)
        return {};
    return {status.st_dev, status.st_ino};
}

// What the reader made of each file of a class, block by block.
struct Seen
{
    BlockRead::Outcome outcome;
    int nError;
    std::string bytes;
};

class BlockReaderTest : public testing::Test
{
protected:
    // Adds a file as the walk would have listed it: with the identity it
    // had then (before the test changes anything).
    void List(const std::string& strName)
    {
        m_files.push_back({CFolderTable::kRoot, m_folders.StoreName(strName), IdOfPath(m_tree.Path(strName))});
    }

    std::vector<Seen> ReadAll(CBlockReader& reader, uint64_t nOffset, size_t nBlock)
    {
        std::vector<int> all;
        for (size_t i = 0; i < m_files.size(); ++i)
            all.push_back(static_cast<int>(i));
        std::vector<Seen> seen;
        const bool bRead
            = reader.ReadInTurn(all, nOffset, nBlock, false, [&](size_t, const BlockRead& block, const char* pBytes) {
                  seen.push_back({block.outcome, block.nError,
                                  block.outcome == BlockRead::Outcome::Read ? std::string(pBytes, block.nCount) : ""});
              });
        EXPECT_TRUE(bRead);
        return seen;
    }

    CTempTree m_tree;
    CFolderTable m_folders{m_tree.Root()};
    std::vector<CBlockReader::File> m_files;
};

// Each outcome, for a first block (batched where the system allows) and a
// later one (file by file): the same, with or without the ring.
TEST_F(BlockReaderTest, EachFileComesOutAsWhatItIsWhicheverWayItWasRead)
{
    const std::string strBytes(100, 'a');
    m_tree.WriteFile("plain", strBytes);
    List("plain");
    List("missing");
    m_tree.WriteFile("replaced", strBytes);
    List("replaced");
    // Made while the listed file still holds its inode: same name, same
    // bytes, another file.
    m_tree.WriteFile("other", strBytes);
    m_tree.Remove("replaced");
    m_tree.MakeHardLink("other", "replaced");
    m_tree.WriteFile("fifo", strBytes);
    List("fifo");
    m_tree.Remove("fifo");
    m_tree.MakeFifo("fifo");
    m_tree.WriteFile("failing", strBytes);
    List("failing");

    sys::CFaultScope fault([](sys::Call call, const char* pszName) {
        return call == sys::Call::Read && std::strcmp(pszName, "failing") == 0 ? EIO : 0;
    });
    const struct
    {
        uint64_t nOffset;
        bool bRing;
    } ways[] = {{0, true}, {0, false}, {40, false}};
    for (const auto& way : ways) {
        SCOPED_TRACE(testing::Message() << "offset " << way.nOffset << (way.bRing ? ", ring allowed" : ""));
        CBatchReader::Allow(way.bRing);
        CDeviceTable devices;
        CBlockReader reader(m_folders, devices, 1, [] { return true; });
        reader.Begin(m_files);
        const std::vector<Seen> seen = ReadAll(reader, way.nOffset, 64);
        ASSERT_EQ(seen.size(), 5u);
        EXPECT_EQ(seen[0].outcome, BlockRead::Outcome::Read);
        EXPECT_EQ(seen[0].bytes, strBytes.substr(way.nOffset, 64));
        EXPECT_EQ(seen[1].outcome, BlockRead::Outcome::NotOpened);
        EXPECT_EQ(seen[1].nError, ENOENT);
        EXPECT_EQ(seen[2].outcome, BlockRead::Outcome::Changed);
        EXPECT_EQ(seen[3].outcome, BlockRead::Outcome::Changed);
        EXPECT_EQ(seen[4].outcome, BlockRead::Outcome::ReadFailed);
        EXPECT_EQ(seen[4].nError, EIO);
        reader.End(0);
    }
    CBatchReader::Allow(true);
}

size_t HeapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// The refiner's ring breaks in its first wait, and even the last try to
// take what it owes fails: that batch's buffers are the ring's for good.
// The rest is read file by file into copies, made once, not once a file;
// the files are still found identical.
TEST_F(BlockReaderTest, ARingLeftWithReadsOwedCostsItsBuffersOnce)
{
    constexpr size_t kFiles = 100;
    constexpr size_t kSize = 16 * 1024 - 1; // read whole: a block of 16 KiB each
    std::vector<CContentRefiner::Candidate> candidates;
    for (size_t i = 0; i < kFiles; ++i) {
        const std::string strName = "f" + std::to_string(i);
        m_tree.WriteFile(strName, std::string(kSize, 'a'));
        List(strName);
        candidates.push_back({static_cast<int32_t>(i), m_files[i].nFolder, m_files[i].pszName, m_files[i].listed});
    }
    CBatchReader probe;
    if (!probe.IsAvailable())
        GTEST_SKIP() << "io_uring is not available here";
    std::atomic<bool> bCancel{false};
    const CCancelSignal cancel(bCancel);
    CDispatchTimer noWindow;
    CSkippedEntries skipped;
    CDeviceTable devices;
    CContentRefiner refiner(cancel, noWindow, m_folders, devices, skipped);

    const std::thread::id caller = std::this_thread::get_id();
    int nBrokenWaits = 0;
    sys::CFaultScope fault([&](sys::Call call, const char*) {
        if (call != sys::Call::RingWait || std::this_thread::get_id() != caller)
            return 0;
        ++nBrokenWaits;
        return EBADF;
    });
    CIdenticalSets sets;
    const size_t nBefore = HeapInUse();
    EXPECT_TRUE(refiner.Refine(candidates, kSize, sets));
    const size_t nGrown = HeapInUse() - nBefore;

    ASSERT_GE(nBrokenWaits, 2) << "the ring was never left with reads owed";
    ASSERT_EQ(sets.GetCount(), 1u);
    EXPECT_EQ(sets.MembersOf(0).size(), kFiles);
    // The buffer lost once, its copy, and what a class leaves behind.
    EXPECT_LT(nGrown, 4 * kFiles * (kSize + 1)) << "buffers were given up again and again";
}

} // namespace
