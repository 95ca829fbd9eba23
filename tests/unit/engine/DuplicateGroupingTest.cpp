#include "BlockHash.h"
#include "CBatchReader.h"
#include "CReadOnlyFile.h"
#include "GroupingFixture.h"
#include "ResourceExhausted.h"
#include "SystemCalls.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>

namespace {

using Groups = std::vector<std::vector<std::string>>;
using Paths = std::vector<std::string>;

CString Remaining(int n)
{
    return CString::Formatted("調査 残り %d ファイル", n);
}

TEST(DuplicateGroupingTest, GroupsEachReferenceWithItsLaterCopies)
{
    const std::string x = "contents X";
    const std::string y = "contents Y";
    const std::string grown = x + " and more";
    struct File
    {
        std::string strPath;
        std::string strBytes;                     // written, and recorded by their size
        std::string strHardLinkOf = {};           // made a hard link of that file instead
        bool bOnDisk = true;
        std::optional<uint64_t> nRecordedSize = {};  // the size the walk saw, when not the size now
    };
    struct Case
    {
        const char* pszName;
        std::vector<File> files;
        Groups groups;
        std::vector<ResultLine> lines;
        std::vector<CString> statuses;
        Paths left;
    };
    const Case cases[] = {
        {"a, b, c identical and d differs",
         {{"a", x}, {"b", x}, {"x/y/c", x}, {"d", y}},
         {{"a", "b", "x/y/c"}},
         {{"重複ファイル数 3：a", 0}},
         {Remaining(4)},
         {"d"}},
        {"two interleaved groups",
         {{"a", x}, {"b", y}, {"a2", x}, {"b2", y}},
         {{"a", "a2"}, {"b", "b2"}},
         {{"重複ファイル数 2：a", 0}, {"重複ファイル数 2：b", 1}},
         {Remaining(4)},
         {}},
        {"the line names the reference only",
         {{"p/q/same", x}, {"other/same", x}},
         {{"p/q/same", "other/same"}},
         {{"重複ファイル数 2：same", 0}},
         {Remaining(2)},
         {}},
        {"two names of one file",
         {{"a", x}, {"a-link", x, "a"}},
         {},
         {},
         {Remaining(2)},
         {"a-link"}},
        {"two names of one file and a copy",
         {{"a", x}, {"a-link", x, "a"}, {"b", x}},
         {{"a", "b"}},
         {{"重複ファイル数 2：a", 0}},
         {Remaining(3)},
         {"a-link"}},
        {"a copy before two names of one file",
         {{"b", x}, {"a", x}, {"a-link", x, "a"}},
         {{"b", "a", "a-link"}},
         {{"重複ファイル数 3：b", 0}},
         {Remaining(3)},
         {}},
        {"a file that grew after the walk",
         {{"a", x}, {"grown", grown, "", true, x.size()}, {"b", x}},
         {{"a", "b"}},
         {{"重複ファイル数 2：a", 0}},
         {Remaining(3)},
         {"grown"}},
        {"two files that grew alike since the walk",
         {{"a", x}, {"grown", grown, "", true, x.size()}, {"grown2", grown, "", true, x.size()}},
         {},
         {},
         {Remaining(3)},
         {"grown2"}},
        {"two files that shrank alike since the walk",
         {{"short", x, "", true, grown.size()}, {"short2", x, "", true, grown.size()}, {"b", grown}},
         {},
         {},
         {Remaining(3)},
         {"b"}},
        {"a file gone since the walk",
         {{"a", x}, {"gone", x, "", false}, {"a2", x}},
         {{"a", "a2"}},
         {{"重複ファイル数 2：a", 0}},
         {Remaining(3)},
         {"gone"}},
        {"one record", {{"a", x}}, {}, {}, {}, {"a"}},
        {"no records", {}, {}, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        CGroupingFixture fixture;
        for (const File& file : c.files) {
            if (!file.strHardLinkOf.empty())
                fixture.m_tree.MakeHardLink(file.strHardLinkOf, file.strPath);
            else if (file.bOnDisk)
                fixture.m_tree.WriteFile(file.strPath, file.strBytes);
            fixture.AddRecord(file.strPath, file.nRecordedSize.value_or(file.strBytes.size()));
        }

        EXPECT_EQ(fixture.Group(), CString("調査完了"));
        EXPECT_EQ(fixture.Groups(), c.groups);
        EXPECT_EQ(fixture.m_host.m_lines, c.lines);
        EXPECT_EQ(fixture.m_host.m_statuses, c.statuses);
        EXPECT_EQ(fixture.WorkList(), c.left);
        EXPECT_EQ(fixture.m_host.m_nRemoveEnabled, 1);
        EXPECT_TRUE(fixture.m_host.m_messages.empty());
    }
}

// A file that cannot be opened matches nothing and is reported; a system
// out of descriptors is waited out by giving back what the phase holds, and
// when not even that helps, the phase stops rather than go on short.
TEST(DuplicateGroupingTest, FilesThatCannotBeOpenedAreReportedAndDescriptorsRunningOutStopThePhase)
{
    const std::string x = "same bytes";
    struct Case
    {
        const char* pszName;
        int nError;       // what opening "b" fails with
        int nFailures;    // how many times in a row
        Groups groups;
        uint64_t nSkipped;
    };
    const Case cases[] = {
        {"access refused", EACCES, 1000, {{"a", "c"}}, 1},
        {"device error", EIO, 1000, {{"a", "c"}}, 1},
        {"out of descriptors once", EMFILE, 1, {{"a", "b", "c"}}, 0},
        {"system table full once", ENFILE, 1, {{"a", "b", "c"}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        CGroupingFixture fixture;
        for (const char* pszName : {"a", "b", "c"})
            fixture.AddFile(pszName, x);
        int nLeft = c.nFailures;
        sys::CFaultScope faults([&](sys::Call call, const char* pszName) {
            return call == sys::Call::Open && std::string_view(pszName) == "b" && nLeft-- > 0 ? c.nError : 0;
        });
        EXPECT_EQ(fixture.Group(), CString("調査完了"));
        EXPECT_EQ(fixture.Groups(), c.groups);
        EXPECT_EQ(fixture.m_state.m_skipped.GetCount(), c.nSkipped);
        if (c.nSkipped != 0) {
            EXPECT_EQ(fixture.m_state.m_skipped.First()[0].strPath, fixture.m_tree.Path("b"));
            EXPECT_EQ(fixture.m_state.m_skipped.First()[0].nError, c.nError);
        }
    }

    CGroupingFixture fixture;
    for (const char* pszName : {"a", "b", "c"})
        fixture.AddFile(pszName, x);
    for (const int nError : {EMFILE, ENOMEM}) {
        sys::CFaultScope faults([&](sys::Call call, const char* pszName) {
            return call == sys::Call::Open && std::string_view(pszName) == "b" ? nError : 0;
        });
        EXPECT_THROW(fixture.Group(), CResourceExhausted) << nError;
        EXPECT_TRUE(fixture.m_state.m_skipped.IsEmpty()) << nError;
    }
}

// Blocks that come from the disk make the phase open the files next in line
// ahead of their turn: one that cannot be opened is still reported once, and
// the rest are grouped as when every block was in memory.
TEST(DuplicateGroupingTest, FilesOpenedAheadOfTheirTurnAreReportedOnce)
{
    CGroupingFixture fixture;
    for (const char* pszName : {"a", "b", "c", "d", "e"})
        fixture.AddFile(pszName, "same bytes");
    int nOpensOfD = 0;
    sys::CFaultScope faults([&](sys::Call call, const char* pszName) {
        if (call == sys::Call::ReadIfCached)
            return EAGAIN;
        if (call == sys::Call::Open && std::string_view(pszName) == "d")
            return ++nOpensOfD, EACCES;
        return 0;
    });
    EXPECT_EQ(fixture.Group(), CString("調査完了"));
    EXPECT_EQ(fixture.Groups(), (Groups{{"a", "b", "c", "e"}}));
    EXPECT_EQ(fixture.m_state.m_skipped.GetCount(), 1u);
    EXPECT_EQ(nOpensOfD, 1);
}

// A class too large to hold side by side is read by both threads, its small
// files in batches; whatever either thread meets, the run's thread takes in
// member order, so the groups, the lines and the files reported as
// unopenable (in their order) are those of one thread reading file by file.
// From the disk, one thread reads ahead instead of two sharing.
TEST(DuplicateGroupingTest, AClassReadByTwoThreadsGivesWhatOneThreadGives)
{
    constexpr int kFiles = 600;
    constexpr int kContents = 40;
    constexpr size_t kSize = 16'000; // read whole: 600 of them do not fit side by side
    const auto name = [](int i) { return CString::Formatted("f%03d", i).str(); };
    const auto refused = [](std::string_view name) { return name == "f013" || name == "f250" || name == "f599"; };

    struct Outcome
    {
        Groups groups;
        std::vector<ResultLine> lines;
        std::vector<std::string> skipped;
        bool operator==(const Outcome&) const = default;
    };
    const auto run = [&](bool bSecondThread, bool bCold, bool bBatches) {
        CBatchReader::Allow(bBatches);
        CGroupingFixture fixture;
        fixture.m_bSecondThread = bSecondThread;
        const std::string base = PatternBytes(kSize, 5);
        for (int i = 0; i < kFiles; ++i) {
            std::string bytes = base;
            bytes[kSize / 2] = static_cast<char>(i % kContents);
            if (i % 3 == 0) // one of a kind
                bytes[static_cast<size_t>(i)] ^= 0x55;
            fixture.AddFile(name(i), bytes);
        }
        sys::CFaultScope faults([&](sys::Call call, const char* pszName) {
            if (call == sys::Call::ReadIfCached)
                return bCold ? EAGAIN : 0;
            return call == sys::Call::Open && refused(pszName) ? EACCES : 0;
        });
        EXPECT_EQ(fixture.Group(), CString("調査完了"));
        Outcome outcome{fixture.Groups(), fixture.m_host.m_lines, {}};
        for (const SkippedEntry& entry : fixture.m_state.m_skipped.First())
            outcome.skipped.push_back(entry.strPath.str().substr(entry.strPath.view().rfind('/') + 1));
        CBatchReader::Allow(true);
        return outcome;
    };

    const Outcome one = run(false, false, false);
    EXPECT_EQ(one.skipped, (std::vector<std::string>{"f013", "f250", "f599"}));
    EXPECT_FALSE(one.groups.empty());
    EXPECT_EQ(run(false, false, true), one) << "one thread, in batches";
    EXPECT_EQ(run(true, false, true), one) << "two threads, in batches";
    EXPECT_EQ(run(true, false, false), one) << "two threads, file by file";
    EXPECT_EQ(run(true, true, false), one) << "from the disk, file by file";
}

// Every read fails here: any file the phase opened and read would be
// reported as one that could not be read.
TEST(DuplicateGroupingTest, RecordsOfDistinctSizesOpenNoFile)
{
    CGroupingFixture fixture;
    for (uint64_t nSize = 1; nSize <= 5; ++nSize)
        fixture.AddFile("f" + std::to_string(nSize), std::string(nSize, 'x'));
    sys::CFaultScope faults([](sys::Call call, const char*) { return call == sys::Call::Read ? EIO : 0; });
    EXPECT_EQ(fixture.Group(), CString("調査完了"));
    EXPECT_EQ(fixture.m_host.m_statuses, (std::vector<CString>{Remaining(5), Remaining(4), Remaining(3), Remaining(2)}));
    EXPECT_TRUE(fixture.m_host.m_lines.empty());
    EXPECT_EQ(fixture.m_host.m_nRemoveEnabled, 1);
    EXPECT_EQ(fixture.WorkList(), Paths{"f5"});
    EXPECT_TRUE(fixture.m_state.m_skipped.IsEmpty());

    // The trap works: two of one size are read, and the reads fail.
    fixture.AddFile("g5", std::string(5, 'x'));
    EXPECT_EQ(fixture.Group(), CString("調査完了"));
    EXPECT_EQ(fixture.m_state.m_skipped.GetCount(), 2u);
}

// Pairs of one size whose first blocks differ: the class is read side by
// side once, then pair by pair to the end. The one gone leaves the count as
// soon as it is met, the odd one when the first blocks split the class,
// and each pair as its group is listed. The countdown shows each step and
// never goes back up.
TEST(DuplicateGroupingTest, CountdownMovesWhileOneSizeClassIsRead)
{
    constexpr int kPairs = 20;
    constexpr size_t kSize = 20000;
    CGroupingFixture fixture;
    fixture.m_countdownInterval = std::chrono::milliseconds(0);
    fixture.AddFile("alone", PatternBytes(100, 99));
    for (const char* pszCopy : {"a", "b"})
        for (int i = 0; i < kPairs; ++i)
            fixture.AddFile(pszCopy + std::to_string(i), PatternBytes(kSize, static_cast<unsigned>(i)));
    fixture.AddFile("odd", PatternBytes(kSize, 1000));
    fixture.AddRecord("gone", kSize);

    EXPECT_EQ(fixture.Group(), CString("調査完了"));

    const int nTotal = 2 * kPairs + 3;
    // The record alone in its size comes up first and settles at once.
    std::vector<CString> expected{Remaining(nTotal), Remaining(nTotal - 1), Remaining(nTotal - 2),
                                  Remaining(nTotal - 3)};
    for (int nOpen = nTotal - 5; nOpen >= 0; nOpen -= 2)
        expected.push_back(Remaining(nOpen));
    EXPECT_EQ(fixture.m_host.m_statuses, expected);
    EXPECT_EQ(fixture.Groups().size(), static_cast<size_t>(kPairs));
}

TEST(DuplicateGroupingTest, ListsThousandsOfGroups)
{
    constexpr int kGroups = 1500;
    CGroupingFixture fixture;
    const auto name = [](int i) { return CString::Formatted("f%04d", i).str(); };
    for (int i = 0; i < 2 * kGroups; ++i)
        fixture.AddFile(name(i), PatternBytes(64, static_cast<unsigned>(i % kGroups)));

    EXPECT_EQ(fixture.Group(), CString("調査完了"));
    ASSERT_EQ(fixture.m_state.m_nGroupCount, kGroups);
    ASSERT_EQ(fixture.m_host.m_lines.size(), static_cast<size_t>(kGroups));
    // One size class: read once, when its first record comes up; its other
    // records have nothing left to count down.
    EXPECT_EQ(fixture.m_host.m_statuses, std::vector<CString>{Remaining(2 * kGroups)});
    const Groups groups = fixture.Groups();
    for (int g = 0; g < kGroups; ++g) {
        SCOPED_TRACE(g);
        EXPECT_EQ(groups[static_cast<size_t>(g)], (Paths{name(g), name(g + kGroups)}));
        EXPECT_EQ(fixture.m_host.m_lines[static_cast<size_t>(g)],
                  (ResultLine{CString::Formatted("重複ファイル数 2：%s", name(g).c_str()), static_cast<uint32_t>(g)}));
        if (HasFailure())
            break;
    }
    EXPECT_TRUE(fixture.WorkList().empty());
}

// A class too large to hold its later blocks side by side is bucketed by a
// hash of each block, and a bucket too large to hold is checked against a
// representative. With every block hashing alike, all of them meet in one
// bucket: only their bytes, to the last one, keep a file that differs from
// the others out of their group.
TEST(DuplicateGroupingTest, BytesDecideWhenEveryBlockHashesAlike)
{
    constexpr int kCopies = 128;
    constexpr size_t kSize = 4096 + 65536;  // a first block, then one later block that ends the file
    const std::string bytes = PatternBytes(kSize, 7);
    std::string firstDiffers = bytes;
    firstDiffers.front() ^= 1;
    std::string lastDiffers = bytes;
    lastDiffers.back() ^= 1;
    CGroupingFixture fixture;
    Paths copies;
    for (int i = 0; i < kCopies; ++i) {
        copies.push_back(CString::Formatted("f%03d", i).str());
        fixture.AddFile(copies.back(), bytes);
    }
    fixture.AddFile("first-differs", firstDiffers);
    fixture.AddFile("last-differs", lastDiffers);

    const CBlockHashCollisions collisions;
    EXPECT_EQ(fixture.Group(), CString("調査完了"));
    EXPECT_EQ(fixture.Groups(), Groups{copies});
}

} // namespace
