// The status while one size class is read: the share of the reading moves
// while first blocks are read, when nothing is settled yet, and the count
// goes down a file or a group at a time once they are compared and listed.

#include "GroupingFixture.h"
#include "SystemCalls.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <thread>

namespace {

struct Shown
{
    int nLeft;
    std::optional<int> nPercent;
};

// Each grouping status as its count and, when shown, its share.
std::vector<Shown> Parse(const std::vector<CString>& statuses)
{
    std::vector<Shown> shown;
    for (const CString& strStatus : statuses) {
        int nLeft = 0;
        int nPercent = 0;
        if (std::sscanf(strStatus.str().c_str(), "調査 残り %d ファイル（%d%%）", &nLeft, &nPercent) == 2)
            shown.push_back({nLeft, nPercent});
        else if (std::sscanf(strStatus.str().c_str(), "調査 残り %d ファイル", &nLeft) == 1)
            shown.push_back({nLeft, std::nullopt});
        else
            ADD_FAILURE() << "not a grouping status: " << strStatus.str();
    }
    return shown;
}

// Files of one size, every fourth a copy of the file before it.
void AddOneSizeTree(CGroupingFixture& fixture, int nFiles, size_t nSize)
{
    for (int i = 0; i < nFiles; ++i)
        fixture.AddFile("d" + std::to_string(i % 7) + "/f" + std::to_string(i),
                        PatternBytes(nSize, static_cast<unsigned>(i % 4 == 3 ? i - 1 : i)));
}

// Small files are read whole in one pass, held side by side or bucketed
// (more files than the buffers hold). A file with no copy leaves the count
// once its blocks are compared or its bucket checked, a file with a copy
// as its group is listed. Either way the count goes down from the first
// file to the last in steps of a file or a pair, with one thread or two.
TEST(GroupingProgressTest, TheCountGoesDownFileByFileThroughAOneSizeClass)
{
    struct Case
    {
        int nFiles;
        bool bSecondThread;
    };
    for (const Case& c : {Case{300, false}, Case{300, true}, Case{2600, false}, Case{2600, true}}) {
        SCOPED_TRACE(std::to_string(c.nFiles) + (c.bSecondThread ? " files, two threads" : " files, one thread"));
        CGroupingFixture fixture;
        fixture.m_countdownInterval = std::chrono::milliseconds(0);
        fixture.m_bSecondThread = c.bSecondThread;
        AddOneSizeTree(fixture, c.nFiles, 4096);

        EXPECT_EQ(fixture.Group(), CString("調査完了"));
        EXPECT_EQ(fixture.Groups().size(), static_cast<size_t>(c.nFiles / 4));

        const std::vector<Shown> shown = Parse(fixture.m_host.m_statuses);
        ASSERT_FALSE(shown.empty());
        std::vector<int> counts{shown.front().nLeft};
        for (const Shown& status : shown) {
            ASSERT_LE(status.nLeft, counts.back());
            if (status.nLeft < counts.back())
                counts.push_back(status.nLeft);
        }
        EXPECT_EQ(counts.front(), c.nFiles);
        EXPECT_EQ(counts.back(), 0);
        for (size_t i = 1; i < counts.size(); ++i)
            ASSERT_LE(counts[i - 1] - counts[i], 2) << "after " << counts[i - 1];
    }
}

// Files larger than a first block settle only once the class is split, or
// read to their ends: until then the share of the reading moves, first
// block by first block, and never goes back; the count never goes up.
TEST(GroupingProgressTest, TheShareMovesWhileFirstBlocksOfLargerFilesAreRead)
{
    constexpr int kFiles = 240;
    CGroupingFixture fixture;
    fixture.m_countdownInterval = std::chrono::milliseconds(0);
    AddOneSizeTree(fixture, kFiles, 48 * 1024);
    {
        // About 1 s of opening, well past the moment the share shows.
        sys::CFaultScope slow([](sys::Call call, const char*) {
            if (call == sys::Call::Open)
                std::this_thread::sleep_for(std::chrono::milliseconds(4));
            return 0;
        });
        EXPECT_EQ(fixture.Group(), CString("調査完了"));
    }
    EXPECT_EQ(fixture.Groups().size(), static_cast<size_t>(kFiles / 4));

    const std::vector<Shown> shown = Parse(fixture.m_host.m_statuses);
    std::vector<int> sharesBeforeSplit;
    for (size_t i = 1; i < shown.size(); ++i) {
        EXPECT_LE(shown[i].nLeft, shown[i - 1].nLeft);
        if (shown[i].nPercent && shown[i - 1].nPercent) {
            EXPECT_GE(*shown[i].nPercent, *shown[i - 1].nPercent);
        }
        if (shown[i].nLeft == kFiles && shown[i].nPercent)
            sharesBeforeSplit.push_back(*shown[i].nPercent);
    }
    EXPECT_GE(sharesBeforeSplit.size(), 3u);
    if (!sharesBeforeSplit.empty()) {
        EXPECT_LT(sharesBeforeSplit.back(), 100);
    }
}

} // namespace
