#include "GroupingFixture.h"
#include "ResourceLimits.h"
#include "SystemCalls.h"
#include "TestMain.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/resource.h>

namespace {

constexpr rlim_t kOpenFileLimit = 256;


// File i was planted with content i % nContents, so group g holds files
// g, g + nContents, ... in walk order.
template <typename NameFn>
void ExpectGroupsByContent(CGroupingFixture& fixture, int nFiles, int nContents, NameFn name)
{
    const auto groups = fixture.Groups();
    for (int g = 0; g < nContents; ++g) {
        std::vector<std::string> expected;
        for (int i = g; i < nFiles; i += nContents)
            expected.push_back(name(i));
        EXPECT_EQ(groups[static_cast<size_t>(g)], expected) << "group " << g;
    }
}

// Far more files of one size than the process may hold open: all of them
// agree on their first blocks and differ only in their last byte.
TEST(OpenFileLimitTest, AClassOfThousandsOfFilesIsSortedWithinTheLimit)
{
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    ASSERT_EQ(limit.rlim_max, kOpenFileLimit) << "the limit this test is about is not in force";

    constexpr int kFiles = 5000;
    constexpr int kContents = 50;
    constexpr size_t kSize = 3 * 4096 + 7;
    CGroupingFixture fixture;
    fixture.m_bSecondThread = true;
    const std::string base = PatternBytes(kSize, 9);
    const auto name = [](int i) { return CString::Formatted("f%04d", i).str(); };
    for (int i = 0; i < kFiles; ++i) {
        std::string bytes = base;
        bytes.back() = static_cast<char>(i % kContents);
        fixture.AddFile(name(i), bytes);
    }

    const int nOpenBefore = CountOpenDescriptors();
    EXPECT_EQ(fixture.Group(), CString("調査完了"));
    EXPECT_EQ(CountOpenDescriptors(), nOpenBefore) << "every file opened was closed";
    ASSERT_EQ(fixture.m_state.m_nGroupCount, kContents);
    ExpectGroupsByContent(fixture, kFiles, kContents, name);
    for (int g = 0; g < kContents; ++g) {
        EXPECT_EQ(fixture.m_host.m_lines[static_cast<size_t>(g)],
                  (ResultLine{CString::Formatted("重複ファイル数 %d：%s", kFiles / kContents, name(g).c_str()),
                              static_cast<uint32_t>(g)}));
    }
    EXPECT_TRUE(fixture.m_host.m_messages.empty());
}

// So many files of one size that their later blocks cannot all be held at
// once: they agree up to a byte far into the file, where they fall into
// three contents.
TEST(OpenFileLimitTest, AClassTooLargeToHoldSideBySideIsStillSortedByItsBytes)
{
    constexpr int kFiles = 600;
    constexpr int kContents = 3;
    constexpr uint64_t kSize = 200'000;
    CGroupingFixture fixture;
    fixture.m_bSecondThread = true;
    const auto name = [](int i) { return CString::Formatted("s%03d", i).str(); };
    for (int i = 0; i < kFiles; ++i) {
        std::vector<std::pair<uint64_t, char>> planted = {{0, 'x'}, {kSize - 1, 'z'}};
        if (i % kContents != 0)
            planted.push_back({100'000, static_cast<char>(i % kContents)});
        fixture.m_tree.MakeSparseFile(name(i), kSize, planted);
        fixture.AddRecord(name(i), kSize);
    }

    EXPECT_EQ(fixture.Group(), CString("調査完了"));
    ASSERT_EQ(fixture.m_state.m_nGroupCount, kContents);
    ExpectGroupsByContent(fixture, kFiles, kContents, name);
}

// Files beyond the open-file budget are opened again for each block; a file
// replaced between two blocks by another of the same bytes is no longer the
// file the first block came from, and must not join the group.
TEST(OpenFileLimitTest, AFileReplacedBetweenBlocksIsNotTheSameFile)
{
    constexpr int kFiles = 200;
    constexpr size_t kSize = 40'000;
    const std::string bytes = PatternBytes(kSize, 3);
    CGroupingFixture fixture;
    fixture.m_bSecondThread = true;
    const auto name = [](int i) { return CString::Formatted("r%03d", i).str(); };
    for (int i = 0; i < kFiles; ++i)
        fixture.AddFile(name(i), bytes);
    fixture.m_tree.WriteFile("spare", bytes);

    const std::string strReplaced = name(kFiles - 1);
    int nOpens = 0;
    sys::CFaultScope faults([&](sys::Call call, const char* pszName) {
        if (call == sys::Call::Open && strReplaced == pszName && ++nOpens == 2)
            rename(fixture.m_tree.Path("spare").c_str(), fixture.m_tree.Path(strReplaced).c_str());
        return 0;
    });
    EXPECT_EQ(fixture.Group(), CString("調査完了"));
    ASSERT_EQ(nOpens, 2) << "the last file was not opened again for its second block";
    ASSERT_EQ(fixture.m_state.m_nGroupCount, 1);
    std::vector<std::string> expected;
    for (int i = 0; i + 1 < kFiles; ++i)
        expected.push_back(name(i));
    EXPECT_EQ(fixture.Groups()[0], expected);
}

} // namespace

// Lowers the soft and the hard limit, so that nothing in the process can
// lift the soft one again.
int main(int argc, char** argv)
{
    const rlimit limit{kOpenFileLimit, kOpenFileLimit};
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 1;
    return RunAllTestsWithPrivateRuntimeFolder(argc, argv);
}
