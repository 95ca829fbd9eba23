/*
 * Checks reading by position and by offset, which paths open, how files are identified, and how a
 * failed read is reported. Each test builds its files in a temporary tree and opens them by full
 * path. The two helpers turn the returned byte counts into string lengths, so one comparison
 * covers both count and content.
 */
#include "CReadOnlyFile.h"
#include "CRecordingHost.h"
#include "CTempTree.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace {

std::string ReadString(CReadOnlyFile& file, size_t nCount)
{
    std::string bytes(nCount, '\0');
    bytes.resize(file.Read(bytes.data(), nCount));
    return bytes;
}

// The buffer is cut to the count returned, so a read past the end shows up as an empty string.
std::string ReadStringAt(CReadOnlyFile& file, uint64_t nOffset, size_t nCount)
{
    std::string bytes(nCount, '\0');
    bytes.resize(file.ReadAt(nOffset, bytes.data(), nCount));
    return bytes;
}

TEST(CReadOnlyFileTest, ReadsInStepsAndAtOffsetsWithoutMovingThePosition)
{
    CTempTree tree;
    tree.WriteFile("f", "0123456789");
    CReadOnlyFile file;
    ASSERT_TRUE(file.Open(tree.Path("f")));

    // The position is now 4. The two ReadAt calls must leave it there, so the next ten-byte
    // request gets the six bytes from 4 to 9.
    EXPECT_EQ(ReadString(file, 4), "0123");
    EXPECT_EQ(ReadStringAt(file, 8, 10), "89") << "short only at the end";
    EXPECT_EQ(ReadStringAt(file, 20, 4), "");
    EXPECT_EQ(ReadString(file, 10), "456789") << "ReadAt left the position alone";
    EXPECT_EQ(ReadString(file, 10), "");
}

TEST(CReadOnlyFileTest, OpensOnlyExistingRegularFiles)
{
    CTempTree tree;
    tree.WriteFile("file", "x");
    tree.MakeFolder("folder");
    tree.MakeFifo("fifo");
    tree.MakeSymlink("file", "link");
    // Length of the root and its slash. With nUsed at 21, names of 238 and 239 characters give
    // full paths of exactly 259 and 260.
    const size_t nUsed = tree.Root().GetLength() + 1;
    // Keeps the unsigned subtractions below from wrapping and leaves names of at least ten
    // characters.
    ASSERT_LT(nUsed, 250u);
    tree.WriteFile(std::string(259 - nUsed, 'a'), "x");
    tree.WriteFile(std::string(260 - nUsed, 'b'), "x");

    struct Case
    {
        CString strPath;
        bool bOpens;
    };
    const Case cases[] = {
        {tree.Path("file"), true},
        {tree.Path("link"), true},
        {tree.Path(std::string(259 - nUsed, 'a')), true},
        {tree.Path(std::string(260 - nUsed, 'b')), true},
        {tree.Path("folder"), false},
        {tree.Path("fifo"), false},
        {tree.Path("missing"), false},
        {"", false},
    };
    for (const Case& c : cases) {
        CReadOnlyFile file;
        EXPECT_EQ(file.Open(c.strPath), c.bOpens) << c.strPath.str();
        EXPECT_EQ(file.IsOpen(), c.bOpens);
    }
}

TEST(CReadOnlyFileTest, IdentityNamesTheFileNotThePath)
{
    CTempTree tree;
    // The contents are equal on purpose, so only the identity can tell a from b.
    tree.WriteFile("a", "same");
    tree.WriteFile("b", "same");
    tree.MakeHardLink("a", "a-again");
    CReadOnlyFile a, aAgain, b;
    ASSERT_TRUE(a.Open(tree.Path("a")));
    ASSERT_TRUE(aAgain.Open(tree.Path("a-again")));
    ASSERT_TRUE(b.Open(tree.Path("b")));
    EXPECT_EQ(a.GetId(), aAgain.GetId());
    EXPECT_FALSE(a.GetId() == b.GetId());
}

TEST(CReadOnlyFileTest, AReadThatFailsThrowsWithThePathAndTheReason)
{
    // The process's own memory file opens like a regular file, but reading
    // the unmapped page at offset 0 fails with EIO.
    CTempTree tree;
    tree.MakeSymlink("/proc/self/mem", "mem");
    CReadOnlyFile file;
    ASSERT_TRUE(file.Open(tree.Path("mem")));
    char buffer[16];
    // A fresh file stands at position 0, so both ways of reading hit the same unmapped page.
    for (const bool bAtOffset : {false, true}) {
        try {
            bAtOffset ? file.ReadAt(0, buffer, sizeof buffer) : file.Read(buffer, sizeof buffer);
            ADD_FAILURE() << "the read did not fail";
        } catch (const CFileException& error) {
            // The error must carry the path that was opened, which is the link, not its target
            // under /proc.
            EXPECT_EQ(error.GetPath(), tree.Path("mem"));
            EXPECT_EQ(error.GetError(), EIO);
        }
    }
}

} // namespace
