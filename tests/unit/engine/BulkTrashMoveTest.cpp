/*
 * Moves chosen duplicates to a trash on real disk trees and checks that each group's content
 * survives outside it. CRealGroups writes the files and builds matching run records, CCopyChoices
 * names members by their position in a group, and CBulkTrashMove turns both into results per
 * group. TakeInMoveResults then brings groups and choices in line with those results, so it comes
 * after the move and before positions are used again. Faults come from files altered after their
 * records were made, from the system-call hook, or from a read-only mount. One test builds its
 * records and results by hand, without a move.
 */
#include "CBulkTrashMove.h"
#include "CRunState.h"
#include "CTempTree.h"
#include "FreedesktopTrash.h"
#include "MoveAftermath.h"
#include "OwnMountNamespace.h"
#include "SystemCalls.h"
#include "TestRecords.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string ReadWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives a marker instead of an empty string, so it is told apart
    // from a file that is there but empty.
    if (!in)
        return "<missing>";
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// How many files under strFolder, outside any trash, hold exactly these bytes.
int CopiesOutsideTheTrash(const CString& strFolder, const std::string& bytes)
{
    int nCopies = 0;
    for (auto it = std::filesystem::recursive_directory_iterator(strFolder.str());
         it != std::filesystem::recursive_directory_iterator(); ++it) {
        const std::string name = it->path().filename().string();
        // The prefix test also catches a mount's own trash, such as .Trash-1000. Without
        // disable_recursion_pending the next step of the iterator would go down into the folder,
        // and files already moved would count as surviving copies.
        if (it->is_directory() && (name == "Trash" || name.rfind(".Trash", 0) == 0)) {
            it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file() && ReadWhole(it->path().string()) == bytes)
            ++nCopies;
    }
    return nCopies;
}

// A run's results over real files under one root: groups of files written
// with the bytes given, their records as the walk makes them.
class CRealGroups
{
public:
    explicit CRealGroups(const CString& strRoot) : m_pFolders(std::make_shared<CFolderTable>(strRoot))
    {
        // The groups resolve their members' folders through this table, so it has to be the same
        // one that AddGroup numbers folders and devices in.
        m_state.m_groups.Reset(m_pFolders);
    }

    void AddGroup(CTempTree& tree, const std::vector<std::string>& paths, const std::string& bytes)
    {
        // The count before the call is the new group's number, so groups are numbered 0, 1, 2 in
        // the order they are added. The choices in the tests rely on these numbers.
        CEntryList<FileEntry>& group = m_state.m_groups[m_state.m_nGroupCount++];
        for (const std::string& path : paths) {
            tree.WriteFile(path, bytes);
            // Splits at the last slash: "a/1" gives folder "a" and name "1", while "k" has no
            // slash and gives an empty folder, the root, and name "k".
            const size_t nSlash = path.rfind('/');
            struct stat st;
            EXPECT_EQ(lstat(tree.Path(path).c_str(), &st), 0);
            FileEntry entry = MakeRecord(*m_pFolders, nSlash == std::string::npos ? "" : path.substr(0, nSlash),
                                         nSlash == std::string::npos ? path : path.substr(nSlash + 1),
                                         static_cast<uint64_t>(st.st_size));
            // The identity is recorded as it is now, with the device as the table's number for it.
            // A test that later puts another file under the same name leaves the old inode in the
            // record, which is how the swap can be noticed.
            entry.nDevice = m_pFolders->NumberDevice(st.st_dev);
            entry.nIno = st.st_ino;
            group.AddTail(entry);
        }
    }

    std::vector<std::string> Paths(int nGroup) const
    {
        std::vector<std::string> paths;
        const CEntryList<FileEntry>& group = *m_state.m_groups.Find(nGroup);
        for (int i = 0; i < group.GetCount(); ++i)
            paths.push_back(RelativePath(*m_pFolders, *group.GetAt(i)));
        return paths;
    }

    FolderTablePtr m_pFolders;
    CRunState m_state;
};

// Flattens the results group by group, files in the order they were handled, so one vector can
// state what happened to every copy.
std::vector<TrashOutcome> OutcomesOf(const std::vector<GroupMoveResult>& results)
{
    std::vector<TrashOutcome> outcomes;
    for (const GroupMoveResult& result : results)
        for (const TrashedFile& file : result.files)
            outcomes.push_back(file.outcome);
    return outcomes;
}

class BulkTrashMoveTest : public testing::Test
{
protected:
    // Runs the move with a stop that falls at a known point: the progress callback sets the flag
    // itself, so no second thread or timing is involved. Each call's running file count is
    // appended to m_progress, while m_nBytesDone keeps just the latest total. An empty stopAfter
    // lets the move run to its end.
    std::vector<GroupMoveResult> Move(const std::function<bool(const BulkMoveCount&)>& stopAfter = {})
    {
        CBulkTrashMove move(m_trash, m_groups.m_state.m_groups, m_choices);
        std::atomic<bool> bStop{false};
        std::vector<GroupMoveResult> results = move.Run(bStop, [&](const BulkMoveCount& done) {
            m_progress.push_back(done.nFiles);
            m_nBytesDone = done.nBytes;
            if (stopAfter && stopAfter(done))
                bStop = true;
        });
        m_bStopped = move.Stopped();
        return results;
    }

    // Must stay declared before m_groups and m_trash: members are initialized in declaration
    // order, and both of those take paths from the tree.
    CTempTree m_tree;
    CRealGroups m_groups{m_tree.Root()};
    CCopyChoices m_choices;
    CFreedesktopTrash m_trash{m_tree.Path("data")};
    std::vector<uint64_t> m_progress;
    uint64_t m_nBytesDone = 0;
    bool m_bStopped = false;
};

TEST_F(BulkTrashMoveTest, MovesEveryChosenCopyOfEveryGroupCountingFilesAndBytes)
{
    m_groups.AddGroup(m_tree, {"a/1", "a/2", "a/3"}, "ten bytes!");
    m_groups.AddGroup(m_tree, {"b/1", "b/2"}, "twenty bytes, these!");
    m_groups.AddGroup(m_tree, {"c/1", "c/2"}, "not chosen");
    // Positions count from 0 within the group, so this picks a/3 and a/2 at 10 bytes each.
    // Position 0 of group 1 adds b/1 with 20, which makes the 40 bytes expected both before the
    // move and at its end.
    m_choices.Set(0, {2, 1});
    m_choices.Set(1, {0});
    EXPECT_EQ(CBulkTrashMove::CountChosen(m_groups.m_state.m_groups, m_choices).nBytes, 40u);

    const std::vector<GroupMoveResult> results = Move();

    EXPECT_EQ(OutcomesOf(results), std::vector<TrashOutcome>(3, TrashOutcome::Moved));
    EXPECT_EQ(m_progress, (std::vector<uint64_t>{1, 2, 3}));
    EXPECT_EQ(m_nBytesDone, 40u);
    EXPECT_FALSE(m_bStopped);
    ASSERT_EQ(results.size(), 2u);
    // Position 0 was itself chosen, so the file kept in this group is the next one, b/2. Group 2
    // has no choices and therefore no result, which is why there are two.
    EXPECT_EQ(results[1].nKept, 1);

    const MoveAftermath aftermath = TakeInMoveResults(m_groups.m_state, m_choices, results);
    // These are group numbers, not indexes into results; the untouched group 2 is absent and keeps
    // both its members.
    EXPECT_EQ(aftermath.changedGroups, (std::vector<int>{0, 1}));
    EXPECT_EQ(m_groups.Paths(0), std::vector<std::string>{"a/1"});
    EXPECT_EQ(m_groups.Paths(1), std::vector<std::string>{"b/2"});
    EXPECT_EQ(m_groups.Paths(2), (std::vector<std::string>{"c/1", "c/2"}));
    EXPECT_EQ(m_choices.FileCount(), 0u);
    // The name 1 in the trash can only be b/1, since a/2 and a/3 went there under other names and
    // a/1 was kept.
    EXPECT_EQ(ReadWhole(m_tree.Path("data/Trash/files/1").str()), "twenty bytes, these!");
    EXPECT_EQ(ReadWhole(m_tree.Path("a/1").str()), "ten bytes!");
}

TEST_F(BulkTrashMoveTest, AStopEndsTheMoveBetweenTwoFilesAndWhatWasMovedStaysMoved)
{
    m_groups.AddGroup(m_tree, {"k", "c1", "c2", "c3", "c4", "c5"}, "six of these");
    m_groups.AddGroup(m_tree, {"other1", "other2"}, "never reached");
    m_choices.Set(0, {1, 2, 3, 4, 5});
    m_choices.Set(1, {1});

    // The flag is set when the second file is reported, so c1 and c2 are gone and c3 is not
    // started. Chosen positions 3, 4 and 5 each move down by the two members removed before them,
    // to 1, 2 and 3. Group 1 is not reached and keeps its choice.
    const std::vector<GroupMoveResult> results = Move([](const BulkMoveCount& done) { return done.nFiles == 2; });

    EXPECT_TRUE(m_bStopped);
    EXPECT_EQ(OutcomesOf(results), std::vector<TrashOutcome>(2, TrashOutcome::Moved));
    TakeInMoveResults(m_groups.m_state, m_choices, results);
    EXPECT_EQ(m_groups.Paths(0), (std::vector<std::string>{"k", "c3", "c4", "c5"}));
    // What was left to go is still chosen, at the members' new positions.
    EXPECT_EQ(m_choices.Of(0), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(m_choices.Of(1), std::vector<int>{1});
    EXPECT_EQ(CopiesOutsideTheTrash(m_tree.Root(), "never reached"), 2);
    // Four are left: the kept file k and the three copies the stop spared.
    EXPECT_EQ(CopiesOutsideTheTrash(m_tree.Root(), "six of these"), 4);
}

// Whatever happened to the files between the run and the move, or goes
// wrong with the trash, the group's bytes are still on disk outside the
// trash afterwards, and a file that was not moved is where it was.
TEST_F(BulkTrashMoveTest, NoFaultLeavesAGroupsContentOnlyInTheTrash)
{
    const std::string kBytes = "the group's content";
    const struct
    {
        // In each case, fault alters the files after their records are made and before the move
        // starts, while hook makes system calls fail during the move; either may be empty. The
        // expected outcomes are for g/c1 and then g/c2.
        const char* pszCase;
        std::function<void(CTempTree&)> fault;
        std::function<int(sys::Call, const char*)> hook;
        std::vector<TrashOutcome> expected;
    } cases[] = {
        {"a copy changed", [](CTempTree& t) { t.WriteFile("g/c1", "THE GROUP'S CONTENT"); }, {},
         {TrashOutcome::DiffersFromKept, TrashOutcome::Moved}},
        {"a copy swapped for another file",
         [&](CTempTree& t) {
             // The new file has the same bytes and takes the same name, so just its inode differs
             // from the record. Expecting Changed shows that equal content is not enough: the file
             // must be the one the run looked at.
             t.WriteFile("g/new", kBytes);
             ASSERT_EQ(rename(t.Path("g/new").c_str(), t.Path("g/c2").c_str()), 0);
         },
         {},
         {TrashOutcome::Moved, TrashOutcome::Changed}},
        {"the kept file renamed",
         [](CTempTree& t) { ASSERT_EQ(rename(t.Path("g/keep").c_str(), t.Path("g/kept").c_str()), 0); }, {},
         {TrashOutcome::KeptChanged, TrashOutcome::KeptChanged}},
        {"the kept file made unreadable", {},
         [](sys::Call call, const char* pszName) {
             // With the kept file unreadable, a copy cannot be compared with it, so neither copy
             // may go.
             return call == sys::Call::Read && std::string_view(pszName) == "keep" ? EIO : 0;
         },
         {TrashOutcome::Failed, TrashOutcome::Failed}},
        {"a trash that cannot be written",
         [](CTempTree& t) {
             // The folder has to exist up to here for this to replace it. With a plain file in its
             // place, no entry can be created under info, and both copies must stay.
             t.Remove("data/Trash/info");
             t.WriteFile("data/Trash/info", "a file where the folder should be");
         },
         {},
         {TrashOutcome::Failed, TrashOutcome::Failed}},
        {"a full disk", {},
         [](sys::Call call, const char* pszName) {
             // Fails the opening of the trash's info file, matched by its suffix because the rest
             // of the name depends on the copy being moved.
             return call == sys::Call::Open && std::string_view(pszName).ends_with(".trashinfo") ? ENOSPC : 0;
         },
         {TrashOutcome::Failed, TrashOutcome::Failed}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.pszCase);
        // A tree of its own for each case, so that damage done by one fault cannot reach the next.
        CTempTree tree;
        tree.MakeFolder("data/Trash/files");
        tree.MakeFolder("data/Trash/info");
        CRealGroups groups(tree.Root());
        // The records have to be made before the fault is applied; otherwise they would describe
        // the altered files and there would be no change to detect.
        groups.AddGroup(tree, {"g/keep", "g/c1", "g/c2"}, kBytes);
        CCopyChoices choices;
        choices.Set(0, {1, 2});
        if (test.fault)
            test.fault(tree);
        CFreedesktopTrash trash(tree.Path("data"));
        std::vector<GroupMoveResult> results;
        {
            // Calling an empty std::function throws, so a case without a hook gets one that
            // returns 0, meaning no fault. The block ends the injection as soon as the move is
            // over.
            const sys::CFaultScope faults(test.hook ? test.hook : [](sys::Call, const char*) { return 0; });
            std::atomic<bool> bStop{false};
            results = CBulkTrashMove(trash, groups.m_state.m_groups, choices).Run(bStop);
        }
        EXPECT_EQ(OutcomesOf(results), test.expected);
        // The number differs by case, so only the minimum is checked. With c1 changed and c2
        // moved, g/keep alone holds the bytes: 1. After the swap, g/keep and the new g/c2 do: 2.
        // Where both copies fail to move, all 3 are left.
        EXPECT_GE(CopiesOutsideTheTrash(tree.Root(), kBytes), 1);
        for (const GroupMoveResult& result : results) {
            for (const TrashedFile& file : result.files) {
                if (file.outcome != TrashOutcome::Moved) {
                    EXPECT_TRUE(std::filesystem::exists(file.strPath.str())) << file.strPath.str();
                }
            }
        }
    }
}

// A two-folder run's group needs a member in each folder, as a fresh run
// would make it: one left with folder 2's members alone hands them to the
// list of files only in folder 2, in walk order; one left with folder 1's
// alone is no group either.
TEST(MoveAftermathTest, ATwoFolderGroupLeftInOneFolderIsDissolved)
{
    CRunState state;
    auto pFolders = std::make_shared<CFolderTable>(CString("/one"));
    const uint32_t nRoot2 = pFolders->AddSecondRoot(CString("/two"));
    state.m_groups.Reset(pFolders);
    const auto record = [&](uint32_t nFolder, const char* pszName) {
        return FileEntry{pFolders->StoreName(pszName), 4, nFolder, FileEntry::File};
    };
    // Puts a2 below the second root instead of directly in it, so its folder number is not nRoot2.
    // It must still count as folder 2's, which takes a look at the root above it and not a plain
    // comparison of numbers.
    const uint32_t nSub2 = pFolders->AddFolder(nRoot2, pFolders->StoreName("sub"));
    const uint32_t nRoot1 = CFolderTable::kRoot;
    const std::vector<std::vector<FileEntry>> groups = {
        {record(nRoot1, "a"), record(nRoot1, "b"), record(nSub2, "a2")}, // folder 1's copies go
        {record(nRoot1, "x"), record(nRoot2, "y"), record(nRoot2, "z")}, // folder 2's copies go
        {record(nRoot1, "p"), record(nRoot2, "q"), record(nRoot2, "r")}, // one of folder 2's goes
    };
    for (const auto& members : groups) {
        for (const FileEntry& entry : members)
            state.m_groups[state.m_nGroupCount].AddTail(entry);
        ++state.m_nGroupCount;
    }
    state.m_onlyIn2.AddTail(record(nRoot2, "alone"));
    CCopyChoices choices;
    // Group 0 loses a and b and is left with a2 in folder 2; group 1 loses y and z and is left
    // with x in folder 1; group 2 loses q and keeps p and r, one in each folder.
    choices.Set(0, {0, 1});
    choices.Set(1, {1, 2});
    choices.Set(2, {1});
    std::vector<GroupMoveResult> results;
    for (int g = 0; g < 3; ++g) {
        // This reference is good until the next emplace_back on results, which may move the
        // elements, so each result is filled completely before the next is added.
        GroupMoveResult& result = results.emplace_back();
        result.nGroup = g;
        for (const int nPos : choices.Of(g)) {
            TrashedFile& file = result.files.emplace_back();
            file.nPosition = nPos;
            // Taken while the member is still in its group: TakeInMoveResults removes it, and
            // positions shift after that.
            file.entry = *state.m_groups[g].GetAt(nPos);
            file.outcome = TrashOutcome::Moved;
        }
    }

    const MoveAftermath aftermath = TakeInMoveResults(state, choices, results);

    EXPECT_TRUE(aftermath.bOnlyIn2Grew);
    EXPECT_EQ(state.m_groups[0].GetCount(), 0);
    EXPECT_EQ(state.m_groups[1].GetCount(), 0);
    ASSERT_EQ(state.m_groups[2].GetCount(), 2);
    ASSERT_EQ(state.m_onlyIn2.GetCount(), 2);
    // The record already in the list stays ahead of the one handed over: alone lies directly in
    // folder 2, a2 in its subfolder.
    EXPECT_STREQ(state.m_onlyIn2.GetAt(0)->pszName, "alone");
    EXPECT_STREQ(state.m_onlyIn2.GetAt(1)->pszName, "a2");
    EXPECT_EQ(choices.FileCount(), 0u);
    // The group is now p and r. Taking position 0 removes p, folder 1's last copy; taking position
    // 1 removes r and leaves p in place.
    EXPECT_TRUE(LeavesFolder1WithoutCopy(*pFolders, state.m_groups[2], {0}));
    EXPECT_FALSE(LeavesFolder1WithoutCopy(*pFolders, state.m_groups[2], {1}));
}

// On a second mount, a tmpfs made in a mount namespace of the test's own:
// the copies go to that mount's own trash; once the mount is read-only,
// nothing moves and nothing is lost.
TEST(BulkTrashMoveMountTest, CopiesOnAnotherMountGoToItsTrashOrStayWhereTheyAre)
{
    CTempTree tree;
    tree.MakeFolder("mnt");
    tree.MakeFolder("data/Trash/files");
    tree.MakeFolder("data/Trash/info");
    // Problems are collected as text and handed back, and the test itself checks that the text is
    // empty. An _exit with kNoOwnMounts says instead that the mounts could not be set up, so
    // nothing was tested.
    const ChildReport report = InOwnMountNamespace([&]() -> std::string {
        const uid_t uid = geteuid();
        if (mount("tmpfs", tree.Path("mnt").c_str(), "tmpfs", 0, "mode=0755") != 0)
            _exit(kNoOwnMounts);
        std::string problems;
        // The writable round must come first, because the mount stays read-only once remounted.
        // Each round has its own subfolder and its own bytes, so files left by the first are not
        // counted in the second.
        for (const bool bReadOnly : {false, true}) {
            const std::string sub = bReadOnly ? "mnt/ro" : "mnt/rw";
            CRealGroups groups(tree.Root());
            const std::string bytes = bReadOnly ? "read-only copies" : "writable copies";
            std::vector<std::string> paths = {sub + "/k", sub + "/c1", sub + "/c2"};
            groups.AddGroup(tree, paths, bytes);
            // Comes after AddGroup, which still has to write the files, and before the move, which
            // must find the mount read-only. A remount changes the existing mount's flags, so
            // source and type can be null.
            if (bReadOnly && mount(nullptr, tree.Path("mnt").c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
                _exit(kNoOwnMounts);
            CCopyChoices choices;
            choices.Set(0, {1, 2});
            CFreedesktopTrash trash(tree.Path("data"));
            std::atomic<bool> bStop{false};
            const std::vector<TrashOutcome> outcomes =
                OutcomesOf(CBulkTrashMove(trash, groups.m_state.m_groups, choices).Run(bStop));
            const TrashOutcome expected = bReadOnly ? TrashOutcome::Failed : TrashOutcome::Moved;
            if (outcomes != std::vector<TrashOutcome>(2, expected))
                problems += sub + ": not as expected\n";
            // The mount's own trash lies at its top and carries the user's number: for uid 1000
            // the first copy ends up at mnt/.Trash-1000/files/c1.
            const std::string trashed = tree.Path("mnt/.Trash-" + std::to_string(uid) + "/files/c1").str();
            if (!bReadOnly && ReadWhole(trashed) != bytes)
                problems += "c1 is not in the mount's own trash\n";
            // Read-only, the kept file and both copies remain, 3 in all. Writable, just the kept
            // file does, since the count passes over the mount's trash.
            if (CopiesOutsideTheTrash(tree.Path("mnt"), bytes) != (bReadOnly ? 3 : 1))
                problems += sub + ": copies lost or left\n";
        }
        // Checked after both rounds: a copy must not be carried over to the home trash on the
        // other file system, not even when its own mount refuses it.
        if (!std::filesystem::is_empty(tree.Path("data/Trash/files").str()))
            problems += "something went to the home trash\n";
        return problems;
    });
    // A system that forbids private mounts skips the test; any other nonzero status is a failure.
    if (report.nExitStatus == kNoOwnMounts)
        GTEST_SKIP() << "no private mount can be made here";
    EXPECT_EQ(report.nExitStatus, 0);
    EXPECT_EQ(report.text, "");
}

} // namespace
