/*
 * Runs the comparison on real files in a temporary tree and checks its answer for pairs that
 * differ in content, length or kind. The cases are placed around the 4096-byte first block and the
 * larger blocks after it, so both stages of the comparison have to find a difference. Pairs that
 * can fail on either side are tried in both orders.
 */
#include "CRecordingHost.h"
#include "CTempTree.h"
#include "CompareFileContents.h"
#include "PlainFile.h"

#include <gtest/gtest.h>

namespace {

// After the first 4096 bytes this length gives two full blocks of 4194304 and a partial one of
// 1607296, when the large buffers can be had.
constexpr uint64_t kTenMB = 10'000'000;

TEST(CompareFileContentsTest, EqualOnlyWhenEveryByteAndTheLengthAgree)
{
    CTempTree tree;
    const std::string small = PatternBytes(100, 1);
    const std::string page = PatternBytes(4096, 2);
    const std::string pagePlus = PatternBytes(4097, 3);
    const std::string twoPages = PatternBytes(8192, 4);
    const std::string mid = PatternBytes(5000, 5);
    const auto changedAt = [](std::string bytes, size_t nOffset) {
        // Flipping the lowest bit gives a different byte whatever was there, and the length stays
        // the same.
        bytes[nOffset] = static_cast<char>(bytes[nOffset] ^ 1);
        return bytes;
    };
    struct Case
    {
        const char* pszName;
        std::string a;
        std::string b;
        bool bEqual;
    };
    // Offset 4095 is the last byte of the first block and 4096 the first byte read by the loop, so
    // the two cases fail in different stages.
    const Case cases[] = {
        {"small, equal", small, small, true},
        {"one page, equal", page, page, true},
        {"one page and a byte, equal", pagePlus, pagePlus, true},
        {"empty, equal", "", "", true},
        {"first byte differs", twoPages, changedAt(twoPages, 0), false},
        {"byte 4095 differs", twoPages, changedAt(twoPages, 4095), false},
        {"byte 4096 differs", twoPages, changedAt(twoPages, 4096), false},
        {"last byte differs", pagePlus, changedAt(pagePlus, 4096), false},
        // A file that grew after its size was taken: same start, longer.
        {"second longer, first page", small, small + "more", false},
        {"first longer, first page", small + "more", small, false},
        {"second longer, later block", mid, mid + "more", false},
        {"first longer, later block", mid + "more", mid, false},
        {"second empty", small, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        tree.WriteFile("a", c.a);
        tree.WriteFile("b", c.b);
        EXPECT_EQ(CompareFileContents(tree.Path("a"), tree.Path("b")), c.bEqual);
    }
}

TEST(CompareFileContentsTest, LongFilesAreComparedToTheirLastByte)
{
    CTempTree tree;
    const std::vector<std::pair<uint64_t, char>> marks = {{0, 'a'}, {4096, 'b'}, {4 * 1024 * 1024, 'c'}};
    auto withLast = marks;
    // Only byte 9999999 differs, so a comparison that stopped before the final partial block would
    // call the files equal.
    withLast.push_back({kTenMB - 1, 'z'});
    tree.MakeSparseFile("a", kTenMB, marks);
    tree.MakeSparseFile("same", kTenMB, marks);
    tree.MakeSparseFile("last", kTenMB, withLast);
    EXPECT_TRUE(CompareFileContents(tree.Path("a"), tree.Path("same")));
    EXPECT_FALSE(CompareFileContents(tree.Path("a"), tree.Path("last")));
    EXPECT_FALSE(CompareFileContents(tree.Path("last"), tree.Path("a")));
}

TEST(CompareFileContentsTest, AFileNeverMatchesItselfOrWhatCannotBeOpened)
{
    CTempTree tree;
    tree.WriteFile("a", "contents");
    tree.WriteFile("copy", "contents");
    tree.MakeHardLink("a", "hard-link");
    tree.MakeSymlink("a", "soft-link");
    tree.MakeFolder("folder");
    // An ordinary open of a fifo for reading waits for a writer, so its case also shows that the
    // call returns.
    tree.MakeFifo("fifo");
    struct Case
    {
        const char* pszA;
        const char* pszB;
        bool bEqual;
    };
    // The link is paired with copy as well as with a: against a, following it would still give
    // false because both are one file, while against copy it would give true.
    const Case cases[] = {
        {"a", "copy", true},
        {"a", "a", false},
        {"a", "hard-link", false},
        // A link is not a file the walk lists: never opened through.
        {"soft-link", "a", false},
        {"soft-link", "copy", false},
        {"copy", "soft-link", false},
        {"fifo", "fifo", false},
        {"missing", "a", false},
        {"a", "missing", false},
        {"a", "folder", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CompareFileContents(tree.Path(c.pszA), tree.Path(c.pszB)), c.bEqual) << c.pszA << " " << c.pszB;
}

TEST(CompareFileContentsTest, AReadErrorLeavesTheComparison)
{
    CTempTree tree;
    tree.WriteFile("a", "contents");
    // A folder of the path may be a link; this file opens but gives no bytes.
    tree.MakeSymlink("/proc/self", "self");
    // The failing read is the first file's here and the second file's in the next call, after a
    // has given its bytes. Either way the error must reach the caller and not turn into a plain
    // false.
    EXPECT_THROW(CompareFileContents(tree.Path("self/mem"), tree.Path("a")), CPlainReadError);
    EXPECT_THROW(CompareFileContents(tree.Path("a"), tree.Path("self/mem")), CPlainReadError);
}

} // namespace
