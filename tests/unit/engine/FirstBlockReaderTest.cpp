// The first-block reader with a second lane: every other window is read on
// the lane's thread, into the caller's slots. Whatever the lane meets (a
// fault thrown there, a stop while it reads) must reach the caller's
// thread as if the window had been read there, and nothing of the lane may
// still be in flight once the reader is gone.

#include "CBatchLane.h"
#include "CBatchReader.h"
#include "CFirstBlockReader.h"
#include "CFolderDescriptors.h"
#include "CFolderTable.h"
#include "CTempTree.h"
#include "SystemCalls.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <new>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

constexpr size_t kFiles = 150; // five windows of 32 and a short one
constexpr size_t kWindow = CBatchReader::kMostFiles;
constexpr size_t kBlock = 16;

std::string ContentOf(size_t nIndex)
{
    char text[kBlock + 1];
    std::snprintf(text, sizeof text, "file %09zu.", nIndex);
    return std::string(text, kBlock - 1);
}

class FirstBlockReaderTest : public testing::Test
{
protected:
    void SetUp() override
    {
        for (size_t i = 0; i < kFiles; ++i) {
            const std::string strName = "f" + std::to_string(i);
            m_tree.WriteFile(strName, ContentOf(i));
            m_names.push_back(m_folders.StoreName(strName));
        }
        m_slots.resize(CFirstBlockReader::SlotsNeeded(kWindow, true) * kBlock);
        // A local tree: the ring's reads are trusted.
        m_batch.TrustReadsWhere([](dev_t, int) { return true; });
        m_lane.TrustReadsWhere([](dev_t, int) { return true; });
        if (!m_batch.IsAvailable())
            GTEST_SKIP() << "io_uring is not available here";
    }

    CFirstBlockReader MakeReader(std::function<bool()> keepGoing = [] { return true; })
    {
        return CFirstBlockReader(
            m_batch, &m_lane, m_descriptors, kFiles, kBlock, kWindow,
            [this](size_t i) { return CFirstBlockReader::File{CFolderTable::kRoot, m_names[i], nullptr}; },
            [this](size_t i) { return SlotOf(i); },
            [this](size_t, char*) {
                ++m_nReadOne;
                return BlockRead{BlockRead::Outcome::NotOpened, EIO};
            },
            [](size_t, int nFd, const FileId& id, uint64_t nSize) {
                CReadOnlyFile handed;
                handed.Adopt(nFd, "", id, nSize);
            },
            std::move(keepGoing));
    }

    char* SlotOf(size_t i) { return m_slots.data() + (i % CFirstBlockReader::SlotsNeeded(kWindow, true)) * kBlock; }

    CTempTree m_tree;
    CFolderTable m_folders{m_tree.Root()};
    CFolderDescriptors m_descriptors{m_folders, 64};
    CBatchReader m_batch;
    CBatchLane m_lane;
    std::vector<const char*> m_names;
    std::vector<char> m_slots;
    int m_nReadOne = 0;
};

TEST_F(FirstBlockReaderTest, EveryFileComesBackInOrderWithItsOwnBytes)
{
    CFirstBlockReader reader = MakeReader();
    for (size_t i = 0; i < kFiles; ++i) {
        BlockRead block;
        ASSERT_TRUE(reader.Next(block));
        ASSERT_EQ(block.outcome, BlockRead::Outcome::Read) << i;
        EXPECT_EQ(std::string_view(SlotOf(i), block.nCount), ContentOf(i)) << i;
    }
    EXPECT_TRUE(m_lane.IsUsable());
    EXPECT_EQ(m_nReadOne, 0) << "every window went through a batch";
}

// Memory running out on the lane's thread is thrown on the caller's, at
// the latest when the lane's window comes up; the lane is idle afterwards.
TEST_F(FirstBlockReaderTest, WhatTheLaneThrowsReachesTheCaller)
{
    const std::thread::id caller = std::this_thread::get_id();
    sys::CFaultScope fault([&](sys::Call call, const char*) -> int {
        if (call == sys::Call::Open && std::this_thread::get_id() != caller)
            throw std::bad_alloc();
        return 0;
    });
    CFirstBlockReader reader = MakeReader();
    const auto readAll = [&] {
        BlockRead block;
        for (size_t i = 0; i < kFiles; ++i)
            reader.Next(block);
    };
    EXPECT_THROW(readAll(), std::bad_alloc);
    EXPECT_FALSE(m_lane.IsBusy());
}

// A stop seen while the caller's window is read ends the reading there;
// the reader goes away only once the lane has let go of its window.
TEST_F(FirstBlockReaderTest, AStopEndsTheReadingAndTheLaneIsLetGo)
{
    const std::thread::id caller = std::this_thread::get_id();
    bool bWaitedHere = false;
    sys::CFaultScope fault([&](sys::Call call, const char*) {
        // The caller's first wait for its ring comes back as a slice that
        // ran out, so that it asks whether to go on.
        if (call == sys::Call::RingWait && std::this_thread::get_id() == caller && !bWaitedHere) {
            bWaitedHere = true;
            return ETIME;
        }
        return 0;
    });
    {
        CFirstBlockReader reader = MakeReader([] { return false; });
        BlockRead block;
        EXPECT_FALSE(reader.Next(block));
    }
    EXPECT_TRUE(bWaitedHere);
    EXPECT_FALSE(m_lane.IsBusy());
}

} // namespace
