/*
 * Checks CFileFind against real entries in a temporary tree, in its two kinds of search: FindAllIn
 * lists a folder, FindFile looks up the one entry a path names. Either only starts the search;
 * FindNextFile then makes a match current, and the name, kind and length are read from that. Its
 * result tells whether another match follows, so the loops here handle the current match before
 * they stop on false. The two searches treat links to files differently, which the expected values
 * spell out.
 */
#include "CFileFind.h"
#include "CRecordingHost.h"
#include "CTempTree.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <algorithm>
#include <map>
#include <sys/stat.h>

namespace {

// 5,368,709,123 bytes; a length cut to 32 bits would come out as 1,073,741,827.
constexpr uint64_t kBeyond4GiB = 5ull * 1024 * 1024 * 1024 + 3;

// The defaults are also what a finder reports when it has no current match, so MatchInfo{} stands
// for "nothing found".
struct MatchInfo
{
    bool bDots = false;
    bool bDirectory = false;
    uint64_t nLength = 0;
    friend bool operator==(const MatchInfo&, const MatchInfo&) = default;
};

// GoogleTest finds this by its name and the argument's namespace; without it a failure would print
// the raw bytes of the struct.
void PrintTo(const MatchInfo& info, std::ostream* pOut)
{
    *pOut << "{dots " << info.bDots << ", dir " << info.bDirectory << ", len " << info.nLength << '}';
}

MatchInfo CurrentMatch(const CFileFind& finder)
{
    return {finder.IsDots(), finder.IsDirectory(), finder.GetLength()};
}

// Makes a folder or a file whose full path is exactly nLength bytes long;
// empty when the temp folder's own path leaves no room for that.
TEST(CFileFindTest, NextFileSaysWhetherAnotherMatchFollowsAndKeepsTheLastOneCurrent)
{
    CTempTree tree;
    tree.WriteFile("f1", "abc");
    tree.MakeFolder("d");

    CFileFind finder;
    ASSERT_TRUE(finder.FindAllIn(tree.Root()));
    std::vector<std::string> seen;
    bool bMore = true;
    while (bMore) {
        // False comes together with the last match, not after it, so the name is read before the
        // condition is tested again.
        bMore = finder.FindNextFile();
        seen.push_back(finder.GetFileName().str());
    }
    EXPECT_EQ(finder.GetFileName().str(), seen.back()) << "the last match stays current";

    std::vector<std::string> withoutDots;
    std::copy_if(seen.begin(), seen.end(), std::back_inserter(withoutDots),
                 [](const std::string& s) { return s != "." && s != ".."; });
    EXPECT_EQ(withoutDots, ListFolder(tree.Root())) << "matches come in the order the folder lists them";
    // f1 and d, plus "." and "..", which a listing reports as well.
    EXPECT_EQ(seen.size(), 4u);

    // One call past the end drops the last match: the name becomes empty and the other values
    // return to their defaults.
    EXPECT_FALSE(finder.FindNextFile());
    EXPECT_TRUE(finder.GetFileName().IsEmpty());
    EXPECT_EQ(CurrentMatch(finder), MatchInfo{});
}

TEST(CFileFindTest, ClassifiesEveryKindOfEntry)
{
    CTempTree tree;
    tree.MakeFolder("dir/sub");
    tree.WriteFile("dir/file", "abc");
    tree.WriteFile("dir/empty", "");
    // Sparse, so the length is reported in full without gigabytes being written.
    tree.MakeSparseFile("dir/big", kBeyond4GiB);
    tree.MakeSymlink("sub", "dir/link-to-folder");
    tree.MakeSymlink("file", "dir/link-to-file");
    tree.MakeSymlink("nowhere", "dir/dangling");
    tree.MakeFifo("dir/fifo");

    // In a listing a link to a folder counts as a folder, but a link to a file has length 0 and
    // not the 3 bytes of its target. The dangling link is still listed, as a plain entry.
    const std::map<std::string, MatchInfo> expected = {
        {".", {true, true, 0}},
        {"..", {true, true, 0}},
        {"sub", {false, true, 0}},
        {"file", {false, false, 3}},
        {"empty", {false, false, 0}},
        {"big", {false, false, kBeyond4GiB}},
        {"link-to-folder", {false, true, 0}},
        {"link-to-file", {false, false, 0}},
        {"dangling", {false, false, 0}},
        {"fifo", {false, false, 0}},
    };
    // Keyed by name because the order in which a folder lists its entries is not fixed.
    std::map<std::string, MatchInfo> actual;
    CFileFind finder;
    ASSERT_TRUE(finder.FindAllIn(tree.Path("dir")));
    bool bMore = true;
    while (bMore) {
        bMore = finder.FindNextFile();
        actual[finder.GetFileName().str()] = CurrentMatch(finder);
    }
    EXPECT_EQ(actual, expected);
}

TEST(CFileFindTest, FindFileFindsTheOneEntryAPathNames)
{
    CTempTree tree;
    tree.WriteFile("file", "abc");
    tree.MakeFolder("sub");
    tree.MakeSymlink("sub", "link-to-folder");
    tree.MakeSymlink("file", "link-to-file");
    tree.MakeSymlink("nowhere", "dangling");

    struct Case
    {
        CString strPath;
        bool bFound;
        std::string strName;
        MatchInfo info;
    };
    // A slash at the end is not part of the name found, while "/" is its own name. The dangling
    // link is not found at all, since following it leads to nothing.
    const Case cases[] = {
        {tree.Path("file"), true, "file", {false, false, 3}},
        {tree.Path("sub"), true, "sub", {false, true, 0}},
        {tree.Path("sub/"), true, "sub", {false, true, 0}},
        {tree.Path("link-to-folder"), true, "link-to-folder", {false, true, 0}},
        // Links are followed here: the folder text may itself be a link.
        {tree.Path("link-to-file"), true, "link-to-file", {false, false, 3}},
        {"/", true, "/", {false, true, 0}},
        {tree.Path("dangling"), false, "", {}},
        {tree.Path("missing"), false, "", {}},
        {"", false, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strPath.str());
        CFileFind finder;
        ASSERT_EQ(finder.FindFile(c.strPath), c.bFound);
        // False even when the entry was found, as no second one follows; the call is still needed
        // to make the match current.
        EXPECT_FALSE(finder.FindNextFile()) << "a path names one entry at most";
        EXPECT_EQ(finder.GetFileName().str(), c.strName);
        EXPECT_EQ(CurrentMatch(finder), c.info);
    }
}

TEST(CFileFindTest, StartingASearchClosesTheOneBefore)
{
    CTempTree tree;
    tree.WriteFile("a", "1");
    CFileFind finder;
    ASSERT_TRUE(finder.FindAllIn(tree.Root()));
    ASSERT_TRUE(finder.FindNextFile());
    // The listing still had entries to give; a search that fails must end it too, or the next call
    // would return one of those.
    EXPECT_FALSE(finder.FindFile(tree.Path("missing")));
    EXPECT_FALSE(finder.FindNextFile());
    EXPECT_TRUE(finder.GetFileName().IsEmpty());
}

// Names of 255 bytes and paths far past PATH_MAX are found and listed like
// any other: nothing here sets a limit of its own.
TEST(CFileFindTest, NamesAndPathsOfAnyLengthAreFound)
{
    CTempTree tree;
    const std::string strName(255, 'n');
    std::string strDeep;
    // Twenty names of 255 bytes and 19 slashes make 5,119 bytes, past the 4,096 of PATH_MAX on
    // Linux even before the temp folder's own path.
    for (int i = 0; i < 20; ++i)
        strDeep += (i ? "/" : "") + strName;
    tree.WriteFile(strDeep + "/" + strName, "abc");
    const CString strFolder = tree.Path(strDeep);
    ASSERT_GT(strFolder.GetLength(), 5000u);

    CFileFind finder;
    ASSERT_TRUE(finder.FindFile(strFolder));
    finder.FindNextFile();
    EXPECT_TRUE(finder.IsDirectory());
    EXPECT_EQ(finder.GetFileName().str(), strName);
    ASSERT_TRUE(finder.FindFile(CString::Formatted("%s/%s", strFolder.c_str(), strName.c_str())));
    finder.FindNextFile();
    EXPECT_EQ(finder.GetLength(), 3u);

    ASSERT_TRUE(finder.FindAllIn(strFolder));
    std::vector<std::string> names;
    for (bool bMore = true; bMore;) {
        bMore = finder.FindNextFile();
        if (!finder.IsDots())
            names.push_back(finder.GetFileName().str());
    }
    EXPECT_EQ(names, std::vector<std::string>{strName});
    // Reaching the end of a listing is not an error; only the failed search below sets one.
    EXPECT_EQ(finder.GetError(), 0);
    EXPECT_FALSE(finder.FindFile(CString::Formatted("%s/missing", strFolder.c_str())));
    EXPECT_EQ(finder.GetError(), ENOENT);
}

TEST(CFileFindTest, FolderIdentityIsTheSameThroughALink)
{
    CTempTree tree;
    tree.MakeFolder("real");
    tree.MakeSymlink("real", "alias");
    struct stat st;
    // stat on the real folder gives the device and inode that the listing through the alias has to
    // report.
    ASSERT_EQ(stat(tree.Path("real").c_str(), &st), 0);

    CFileFind finder;
    FileId id;
    ASSERT_TRUE(finder.FindAllIn(tree.Path("alias")));
    ASSERT_TRUE(finder.GetFolderId(id));
    EXPECT_EQ(id, (FileId{st.st_dev, st.st_ino}));

    ASSERT_TRUE(finder.FindFile(tree.Path("real")));
    // A search for one path opens no folder to list, so there is no identity to give, even though
    // the path names a folder.
    EXPECT_FALSE(finder.GetFolderId(id));
}

} // namespace
