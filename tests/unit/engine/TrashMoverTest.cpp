/*
 * Runs CTrashMover on real files in a temporary tree and checks three things after each move: the
 * outcome reported per file, the group, and what is on disk. ListedRecord records a file's size,
 * device and inode as they are at that moment, so a change made after listing is what the mover
 * has to notice, and a change made before it is part of the record. Move takes indexes into the
 * group and takes moved members out of it, so the group is both input and result. The trash is the
 * "data" folder of the same tree.
 */
#include "CTempTree.h"
#include "CTrashMover.h"
#include "FreedesktopTrash.h"
#include "TestRecords.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

// True when the folder holds nothing, or is not there at all.
bool HoldsNothing(const CString& strFolder)
{
    std::error_code error;
    // Existence is asked first because is_empty gives false for a missing path, which would make a
    // folder that was never created look full. With the error code passed in, neither call throws.
    return !std::filesystem::exists(strFolder.str(), error) || std::filesystem::is_empty(strFolder.str(), error);
}

constexpr std::string_view kContent = "the same twenty-six bytes!";

// The record a walk makes of the file: its name, size, device and inode.
FileEntry ListedRecord(CFolderTable& folders, const CTempTree& tree, const std::string& path)
{
    // "other/copy3.txt" splits into folder "other" and name "copy3.txt"; "keep.txt" has no slash,
    // so its folder is the empty string, the root.
    const size_t nSlash = path.rfind('/');
    const std::string folder = nSlash == std::string::npos ? std::string() : path.substr(0, nSlash);
    const std::string name = nSlash == std::string::npos ? path : path.substr(nSlash + 1);
    struct stat st;
    // lstat does not follow links, so the inode recorded is that of the name itself.
    EXPECT_EQ(lstat(tree.Path(path).c_str(), &st), 0) << path;
    FileEntry entry = MakeRecord(folders, folder, name, static_cast<uint64_t>(st.st_size));
    // The record holds the table's number for the device rather than st_dev, so it has a meaning
    // only together with this same folder table.
    entry.nDevice = folders.NumberDevice(st.st_dev);
    entry.nIno = st.st_ino;
    return entry;
}

// A group of four equal files in the root and in two subfolders, their
// records as a run leaves them, and a trash of the test's own.
class TrashMoverTest : public testing::Test
{
protected:
    TrashMoverTest()
    {
        for (const char* pszPath : kMembers)
            m_tree.WriteFile(pszPath, kContent);
        for (const char* pszPath : kMembers)
            m_group.AddTail(ListedRecord(m_folders, m_tree, pszPath));
    }

    // Works on m_group itself: after a move that succeeds, the indexes of the members behind the
    // moved ones shift down.
    std::vector<TrashedFile> Move(const std::vector<int>& selected, bool bHasCopies = true)
    {
        return CTrashMover(m_trash).Move(m_group, m_folders, selected, bHasCopies);
    }

    std::vector<std::string> GroupPaths() const
    {
        std::vector<std::string> paths;
        for (int i = 0; i < m_group.GetCount(); ++i)
            paths.push_back(RelativePath(m_folders, *m_group.GetAt(i)));
        return paths;
    }


    // The order here is the order in the group, and the tests select by it: 0 is keep.txt, 1
    // copy.txt, 2 sub/copy.txt, 3 other/copy3.txt.
    static constexpr const char* kMembers[] = {"keep.txt", "copy.txt", "sub/copy.txt", "other/copy3.txt"};

    // Must stay declared before the folder table and the trash, which are both initialised from
    // its paths.
    CTempTree m_tree;
    CFolderTable m_folders{m_tree.Root()};
    CEntryList<FileEntry> m_group;
    CFreedesktopTrash m_trash{m_tree.Path("data")};
};

TEST_F(TrashMoverTest, MovesTheChosenCopiesAndTakesThemOutOfTheGroup)
{
    // Selected backwards on purpose: the results still come in group order, copy.txt (1) before
    // other/copy3.txt (3).
    const std::vector<TrashedFile> results = Move({3, 1});

    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].strPath, m_tree.Path("copy.txt"));
    EXPECT_EQ(results[1].strPath, m_tree.Path("other/copy3.txt"));
    for (const TrashedFile& result : results) {
        EXPECT_EQ(result.outcome, TrashOutcome::Moved) << result.strPath.str() << ": " << result.nError;
        EXPECT_EQ(result.strTrashFolder, m_tree.Path("data/Trash"));
        EXPECT_FALSE(std::filesystem::exists(result.strPath.str()));
    }
    EXPECT_EQ(GroupPaths(), (std::vector<std::string>{"keep.txt", "sub/copy.txt"}));
    EXPECT_EQ(ReadWhole(m_tree.Path("keep.txt")), kContent);
    EXPECT_EQ(ReadWhole(m_tree.Path("sub/copy.txt")), kContent);
    EXPECT_EQ(ReadWhole(m_tree.Path("data/Trash/files/copy.txt")), kContent);
    EXPECT_EQ(ReadWhole(m_tree.Path("data/Trash/files/copy3.txt")), kContent);
    // The freedesktop trash pairs each entry in files with a .trashinfo of the same name in info;
    // without it a desktop could not restore the file.
    EXPECT_TRUE(std::filesystem::exists(m_tree.Path("data/Trash/info/copy.txt.trashinfo").str()));
    EXPECT_TRUE(std::filesystem::exists(m_tree.Path("data/Trash/info/copy3.txt.trashinfo").str()));
}

TEST_F(TrashMoverTest, RefusesWithoutTouchingAnythingWhenNothingWouldStay)
{
    struct Case
    {
        const char* pszName;
        std::vector<int> selected;
        bool bHasCopies;
        TrashRefusal refusal;
    };
    // The second case names 3 twice and 7, which is past the last index; neither hides that 0 to 3
    // are all selected.
    const Case cases[] = {
        {"every member", {0, 1, 2, 3}, true, TrashRefusal::EveryMember},
        {"every member, twice over", {3, 2, 1, 0, 3, 7}, true, TrashRefusal::EveryMember},
        {"nothing", {}, true, TrashRefusal::NothingSelected},
        {"files without copies", {1}, false, TrashRefusal::NoCopies},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        EXPECT_EQ(CTrashMover::Check(m_group.GetCount(), c.selected, c.bHasCopies), c.refusal);
        // Move reports a refusal only by an empty list, so the reason has to be asked from Check
        // with the same arguments.
        EXPECT_TRUE(Move(c.selected, c.bHasCopies).empty());
        EXPECT_EQ(m_group.GetCount(), 4);
        // The cases share one fixture, so each relies on the one before having left all four files
        // in place.
        for (const char* pszPath : kMembers)
            EXPECT_EQ(ReadWhole(m_tree.Path(pszPath)), kContent) << pszPath;
    }
    EXPECT_TRUE(HoldsNothing(m_tree.Path("data/Trash/files")));
}

// Whatever happened to the files between the run and the move, no file
// that is not a true copy of one that stays goes to the trash, and the
// group's content is still on disk afterwards.
TEST_F(TrashMoverTest, AFileThatChangedOrNoLongerMatchesWhatStaysIsLeftWhereItIs)
{
    struct Case
    {
        const char* pszName;
        std::function<void(CTempTree&)> fault;
        bool bListedAfterFault; // the walk met the files after the fault
        TrashOutcome outcome;
        int nError;
    };
    // As long as kContent, so that a size check cannot tell the two apart.
    const std::string sameSize(kContent.size(), 'x');
    // Opening with in and out together overwrites without truncating: the first case keeps inode
    // and size, and only comparing the bytes reveals it.
    const Case cases[] = {
        {"changed in place, same size",
         [&](CTempTree& tree) { std::ofstream(tree.Path("copy.txt").str(), std::ios::in | std::ios::out) << sameSize; },
         false, TrashOutcome::DiffersFromKept, 0},
        {"replaced by another file of the same name and size",
         [&](CTempTree& tree) {
             // The new file is made while copy.txt still exists, so its inode is sure to differ
             // from the recorded one; the size alone would match.
             tree.WriteFile("new", sameSize);
             ASSERT_EQ(rename(tree.Path("new").c_str(), tree.Path("copy.txt").c_str()), 0);
         },
         false, TrashOutcome::Changed, 0},
        {"grown", [](CTempTree& tree) { std::ofstream(tree.Path("copy.txt").str(), std::ios::app) << "more"; }, false,
         TrashOutcome::Changed, 0},
        {"removed", [](CTempTree& tree) { tree.Remove("copy.txt"); }, false, TrashOutcome::Changed, ENOENT},
        {"the member that stays changed",
         [&](CTempTree& tree) { std::ofstream(tree.Path("keep.txt").str(), std::ios::in | std::ios::out) << sameSize; },
         false, TrashOutcome::DiffersFromKept, 0},
        {"the member that stays replaced",
         [&](CTempTree& tree) {
             // The bytes are the same as before, yet the move is refused: the file that stays must
             // be the very one recorded, not just an equal one.
             tree.WriteFile("new", kContent);
             ASSERT_EQ(rename(tree.Path("new").c_str(), tree.Path("keep.txt").c_str()), 0);
         },
         false, TrashOutcome::KeptChanged, 0},
        {"the name now leads to the member that stays",
         [](CTempTree& tree) {
             // Listed after the fault, both records carry the same inode. The copy therefore
             // matches its record and equals keep.txt byte for byte; only comparing identities
             // shows there is no second file.
             tree.Remove("copy.txt");
             tree.MakeHardLink("keep.txt", "copy.txt");
         },
         true, TrashOutcome::SameAsKept, 0},
        {"a link where the file was",
         [](CTempTree& tree) {
             // Followed, the link would lead to equal content; it counts as changed because the
             // name itself is no longer the recorded file.
             tree.Remove("copy.txt");
             tree.MakeSymlink("keep.txt", "copy.txt");
         },
         false, TrashOutcome::Changed, 0},
        {"a trash that cannot be made",
         [](CTempTree& tree) { tree.WriteFile("data", "a file where the data folder should be"); }, false,
         TrashOutcome::Failed, ENOTDIR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        CTempTree tree;
        tree.WriteFile("keep.txt", kContent);
        tree.WriteFile("copy.txt", kContent);
        CFolderTable folders(tree.Root());
        CEntryList<FileEntry> group;
        if (c.bListedAfterFault)
            c.fault(tree);
        group.AddTail(ListedRecord(folders, tree, "keep.txt"));
        group.AddTail(ListedRecord(folders, tree, "copy.txt"));
        if (!c.bListedAfterFault)
            c.fault(tree);
        // Read after the fault, so the later comparison shows what the move did, not what the
        // fault did.
        const std::string keptBefore = ReadWhole(tree.Path("keep.txt"));
        const std::string copyBefore = ReadWhole(tree.Path("copy.txt"));

        CFreedesktopTrash trash(tree.Path("data"));
        // Index 1 is copy.txt, which leaves keep.txt as the only member it can be compared with.
        const std::vector<TrashedFile> results = CTrashMover(trash).Move(group, folders, {1});

        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].outcome, c.outcome);
        EXPECT_EQ(results[0].nError, c.nError);
        EXPECT_EQ(group.GetCount(), 2);
        EXPECT_EQ(ReadWhole(tree.Path("keep.txt")), keptBefore);
        EXPECT_EQ(ReadWhole(tree.Path("copy.txt")), copyBefore);
        // Holds in the last case too: there "data" is a file, and a path below a file counts as
        // not existing.
        EXPECT_TRUE(HoldsNothing(tree.Path("data/Trash/files")));
    }
}

TEST_F(TrashMoverTest, AFolderRenamedSinceTheRunLeavesItsFilesAlone)
{
    // Only the parent folder's name changes; the file keeps its inode, but the recorded path
    // sub/copy.txt leads nowhere.
    ASSERT_EQ(rename(m_tree.Path("sub").c_str(), m_tree.Path("moved").c_str()), 0);

    const std::vector<TrashedFile> results = Move({1, 2});

    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].outcome, TrashOutcome::Moved);
    EXPECT_EQ(results[1].outcome, TrashOutcome::Changed);
    EXPECT_EQ(results[1].nError, ENOENT);
    EXPECT_EQ(ReadWhole(m_tree.Path("moved/copy.txt")), kContent);
    // Only the moved member leaves the group; sub/copy.txt stays listed under its old path
    // although that no longer exists.
    EXPECT_EQ(GroupPaths(), (std::vector<std::string>{"keep.txt", "sub/copy.txt", "other/copy3.txt"}));
}

// The check before a move reads both files to their last byte: a copy
// changed in place after the run, however far in, stays where it is, and
// a true copy larger than any one read still goes.
TEST_F(TrashMoverTest, TheCheckBeforeAMoveComparesFarPastTheFirstMebibyte)
{
    constexpr size_t kMiB = 1024 * 1024;
    // 1,355,776 bytes, so a comparison in mebibyte blocks needs a second, partial one. The values
    // run 0, 131, 11 and so on, repeating every 251 bytes, which no power of two is a multiple of,
    // so blocks read from the wrong offset would not match.
    const std::string content = [] {
        std::string bytes(kMiB + 300 * 1024, '\0');
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>(i * 131 % 251);
        return bytes;
    }();
    struct Case
    {
        const char* pszName;
        size_t nChanged;  // the byte changed after the run; npos: none
        TrashOutcome outcome;
    };
    const Case cases[] = {
        {"the first byte past a mebibyte", kMiB, TrashOutcome::DiffersFromKept},
        {"the last byte", content.size() - 1, TrashOutcome::DiffersFromKept},
        {"no byte", std::string::npos, TrashOutcome::Moved},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        CTempTree tree;
        tree.WriteFile("keep.bin", content);
        tree.WriteFile("copy.bin", content);
        CFolderTable folders(tree.Root());
        CEntryList<FileEntry> group;
        group.AddTail(ListedRecord(folders, tree, "keep.bin"));
        group.AddTail(ListedRecord(folders, tree, "copy.bin"));
        if (c.nChanged != std::string::npos) {
            // One flipped bit written in place leaves size and inode as recorded. The stream
            // closes at the end of this block, so the byte is in the file before the move reads
            // it.
            std::fstream file(tree.Path("copy.bin").str(), std::ios::in | std::ios::out | std::ios::binary);
            file.seekp(static_cast<std::streamoff>(c.nChanged));
            file.put(static_cast<char>(content[c.nChanged] ^ 1));
        }

        CFreedesktopTrash trash(tree.Path("data"));
        const std::vector<TrashedFile> results = CTrashMover(trash).Move(group, folders, {1});

        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].outcome, c.outcome);
        // A moved copy leaves the group with keep.bin alone; a refused one leaves both members
        // listed.
        EXPECT_EQ(group.GetCount(), c.outcome == TrashOutcome::Moved ? 1 : 2);
    }
}

} // namespace
