/*
 * Replaces chosen duplicate copies by hard links on real files and checks what is left on disk, in
 * the reported outcomes and in the result list. CListedGroups writes the files and records them as
 * a run would have; CLinkReplacer then works on one group, or CBulkLinkReplace on the whole list
 * with its choices, after which TakeInLinkResults brings the list up to date. Refusals come from
 * files changed after they were recorded, from error numbers injected into system calls, and from
 * mounts made in a child process. The tests compare inode, mode, owner and bytes from before and
 * after.
 */
#include "CBulkLinkReplace.h"
#include "CLinkReplacer.h"
#include "CRunState.h"
#include "CTempTree.h"
#include "LinkTexts.h"
#include "MoveAftermath.h"
#include "OwnMountNamespace.h"
#include "ResultSummary.h"
#include "SystemCalls.h"
#include "TestRecords.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

// The default content of a group. The cases below build on its length: the same number of other
// bytes keeps the recorded size, while one byte more does not.
const std::string kBytes = "the bytes every copy holds";

// What must stay equal for a file to count as untouched. The inode shows whether the name now
// leads to another file even when the bytes are the same.
struct FileState
{
    ino_t ino = 0;
    mode_t mode = 0;
    uid_t uid = 0;
    std::string bytes;

    friend bool operator==(const FileState&, const FileState&) = default;
};

FileState StateOf(const CString& strPath)
{
    struct stat st{};
    // lstat looks at the name itself, so a symbolic link would not pass for its target. A path
    // that cannot be examined gives the default state with inode 0, which differs from the state
    // of a file that was there before.
    if (lstat(strPath.c_str(), &st) != 0)
        return {};
    return {st.st_ino, st.st_mode, st.st_uid, ReadWhole(strPath)};
}

// Names a replacing left behind anywhere under the folder.
std::vector<std::string> TemporaryNames(const CString& strFolder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(strFolder.str()))
        if (entry.path().filename().string().rfind(".pairwick-", 0) == 0)
            names.push_back(entry.path().string());
    return names;
}

// A run's results over real files of the tree: groups written with the
// bytes given, the records as the walk makes them. Folder 1 and, when
// given, folder 2 are folders of the tree.
class CListedGroups
{
public:
    // An empty root1 makes the whole tree folder 1, and an empty root2 means that there is no
    // folder 2. The tree is held by reference and must outlive this object. m_pFolders is
    // initialized from m_roots, so m_roots has to stay declared before it.
    explicit CListedGroups(CTempTree& tree, std::string root1 = "", std::string root2 = "")
        : m_tree(tree), m_roots{std::move(root1), std::move(root2)},
          m_pFolders(std::make_shared<CFolderTable>(m_roots[0].empty() ? tree.Root() : tree.Path(m_roots[0])))
    {
        if (!m_roots[1].empty())
            m_nRoot2 = m_pFolders->AddSecondRoot(tree.Path(m_roots[1]));
        m_state.m_groups.Reset(m_pFolders);
    }

    // Paths are below folder 1, or below folder 2 when they start with "2:".
    // Files are written unless they exist already.
    int AddGroup(const std::vector<std::string>& paths, const std::string& bytes = kBytes)
    {
        const int nGroup = m_state.m_nGroupCount++;
        for (const std::string& path : paths) {
            // With the roots "one" and "two", "2:y" becomes "y" relative to folder 2 and "two/y"
            // in the tree, while "x" becomes "one/x".
            const bool bSide2 = path.rfind("2:", 0) == 0;
            const std::string relative = bSide2 ? path.substr(2) : path;
            const std::string& root = m_roots[bSide2 ? 1 : 0];
            const std::string inTree = root.empty() ? relative : root + "/" + relative;
            // A file that exists keeps its content and inode, and the bytes argument is not used
            // for it. This lets a test make a hard link first and then list both names.
            if (!std::filesystem::exists(m_tree.Path(inTree).str()))
                m_tree.WriteFile(inTree, bytes);
            // Size, device and inode are recorded as they are at this moment, so whatever a test
            // does to the file later counts as a change since the run.
            struct stat st{};
            EXPECT_EQ(lstat(m_tree.Path(inTree).c_str(), &st), 0) << path;
            const size_t nSlash = relative.rfind('/');
            FileEntry entry = MakeRecord(*m_pFolders, nSlash == std::string::npos ? "" : relative.substr(0, nSlash),
                                         nSlash == std::string::npos ? relative : relative.substr(nSlash + 1),
                                         static_cast<uint64_t>(st.st_size));
            // The record is moved to the second root itself, so a "2:" path should name a file
            // directly in folder 2, without a subfolder.
            if (bSide2)
                entry.nFolder = m_nRoot2;
            // The record holds the folder table's own number for the device, not the raw st_dev.
            entry.nDevice = m_pFolders->NumberDevice(st.st_dev);
            entry.nIno = st.st_ino;
            m_state.m_groups[nGroup].AddTail(entry);
        }
        return nGroup;
    }

    // The group must have been added before, as the result of Find is dereferenced unchecked.
    const CEntryList<FileEntry>& Group(int nGroup) const { return *m_state.m_groups.Find(nGroup); }
    CString PathOf(int nGroup, int nPos) const { return m_pFolders->FullPathOf(*Group(nGroup).GetAt(nPos)); }

    CTempTree& m_tree;
    std::string m_roots[2];
    FolderTablePtr m_pFolders;
    uint32_t m_nRoot2 = 0;
    CRunState m_state;
};

// Keeps the order of the files, so a test can compare the outcomes of a whole group at once.
std::vector<LinkOutcome> OutcomesOf(const std::vector<LinkedFile>& files)
{
    std::vector<LinkOutcome> outcomes;
    for (const LinkedFile& file : files)
        outcomes.push_back(file.outcome);
    return outcomes;
}

TEST(LinkReplacerTest, EachChosenCopyBecomesANameOfTheFirstMemberNotChosen)
{
    CTempTree tree;
    CListedGroups groups(tree);
    groups.AddGroup({"a/one", "a/two", "b/three", "four"});
    // Positions 0, 2 and 3 are chosen below, which leaves position 1, "a/two", as the file to
    // keep. The choice is given out of order to show that the kept file does not depend on it.
    const CString strKept = groups.PathOf(0, 1);
    const FileState kept = StateOf(strKept);

    const std::vector<LinkedFile> results =
        CLinkReplacer().ReplaceEach(groups.Group(0), *groups.m_pFolders, {3, 0, 2});

    EXPECT_EQ(OutcomesOf(results), std::vector<LinkOutcome>(3, LinkOutcome::Replaced));
    for (const LinkedFile& file : results) {
        EXPECT_EQ(StateOf(file.strPath).ino, kept.ino) << file.strPath.str();
        EXPECT_EQ(ReadWhole(file.strPath), kBytes);
        EXPECT_EQ(NotLinkedReason(file, strKept), CString());
    }
    EXPECT_EQ(StateOf(strKept), kept);
    EXPECT_EQ(TemporaryNames(tree.Root()), std::vector<std::string>{});
}

// Whatever happened since the run, or whatever the system refuses, a copy
// that is not replaced is left byte for byte as it was, with its reason.
TEST(LinkReplacerTest, ACopyThatMayNotBeLinkedIsLeftAsItWasWithItsReason)
{
    // The fault changes the tree after the group was recorded; the hook gives the error number a
    // system call fails with, or 0 to let it through. A null reason means that the error number is
    // checked instead of the text.
    struct Case
    {
        const char* pszName;
        std::function<void(CTempTree&)> fault;
        std::function<int(sys::Call)> hook;
        LinkOutcome outcome;
        const char* pszReason; // the reason's text, as written with the kept file's path
    };
    const Case cases[] = {
        {"changed after the run, same size",
         [](CTempTree& t) { t.WriteFile("copy", std::string(kBytes.size(), 'x')); }, {},
         LinkOutcome::DiffersFromKept, linktexts::kDiffersFromKept},
        {"grown after the run", [](CTempTree& t) { t.WriteFile("copy", kBytes + "!"); }, {}, LinkOutcome::Changed,
         linktexts::kChanged},
        {"replaced by another file",
         [](CTempTree& t) {
             // The new file has the same bytes and size, so the inode is what tells it from the
             // recorded copy.
             t.WriteFile("new", kBytes);
             ASSERT_EQ(rename(t.Path("new").c_str(), t.Path("copy").c_str()), 0);
         },
         {}, LinkOutcome::Changed, linktexts::kChanged},
        {"the kept file changed", [](CTempTree& t) { t.WriteFile("keep", kBytes + "more"); }, {},
         LinkOutcome::KeptChanged, linktexts::kKeptChanged},
        {"a different mode", [](CTempTree& t) { ASSERT_EQ(chmod(t.Path("copy").c_str(), 0640), 0); }, {},
         LinkOutcome::OtherMode, linktexts::kOtherMode},
        {"a different owner",
         [](CTempTree& t) {
             // Giving a file away takes root. For other users the owner stays as it is, and the
             // case then expects a plain replacement with an empty reason.
             if (geteuid() == 0) {
                 ASSERT_EQ(chown(t.Path("copy").c_str(), 4242, 4242), 0);
             }
         },
         {}, geteuid() == 0 ? LinkOutcome::OtherOwner : LinkOutcome::Replaced,
         geteuid() == 0 ? linktexts::kOtherOwner : ""},
        {"a failure between link and rename", {}, [](sys::Call call) { return call == sys::Call::Rename ? EIO : 0; },
         LinkOutcome::Failed, nullptr},
        {"too many links to the kept file", {}, [](sys::Call call) { return call == sys::Call::Link ? EMLINK : 0; },
         LinkOutcome::Failed, linktexts::kTooManyLinks},
        {"links refused (protected_hardlinks)", {},
         [](sys::Call call) { return call == sys::Call::Link ? EPERM : 0; }, LinkOutcome::Failed,
         linktexts::kNotPermitted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        CTempTree tree;
        CListedGroups groups(tree);
        groups.AddGroup({"keep", "copy"});
        // This has to come after AddGroup, so that the records describe the files as they were
        // before the change.
        if (c.fault)
            c.fault(tree);
        // Taken after the fault, since the fault itself may change the copy; what is compared is
        // the effect of the replacing alone.
        const FileState before = StateOf(tree.Path("copy"));
        std::vector<LinkedFile> results;
        {
            // The hook is in force for ReplaceEach alone and ends with this block, before the
            // results are checked.
            const sys::CFaultScope faults([&](sys::Call call, const char*) { return c.hook ? c.hook(call) : 0; });
            results = CLinkReplacer().ReplaceEach(groups.Group(0), *groups.m_pFolders, {1});
        }

        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].outcome, c.outcome) << results[0].nError;
        const CString strKept = tree.Path("keep");
        const CString strReason = NotLinkedReason(results[0], strKept);
        if (c.pszReason) {
            // The kept file's path is filled in here as NotLinkedReason does it, so the texts must
            // match whole. An empty format gives the empty reason of a replaced copy.
            EXPECT_EQ(strReason, CString::Formatted(c.pszReason, strKept.c_str()));
        } else {
            EXPECT_EQ(results[0].nError, EIO);
        }
        if (c.outcome != LinkOutcome::Replaced) {
            EXPECT_EQ(StateOf(tree.Path("copy")), before);
        }
        // This matters most for the failing rename: the link already exists under its temporary
        // name by then and has to be removed again.
        EXPECT_EQ(TemporaryNames(tree.Root()), std::vector<std::string>{});
    }
}

// "name" shares the inode of "keep" from the start, so there is nothing to replace, yet its
// outcome is reported beside that of "copy". Once the results are taken in, all three names lead
// to one file and no group of duplicates is left to count.
TEST(LinkReplacerTest, ACopyThatAlreadyIsANameOfTheKeptFileIsLeftAloneAndLeavesTheList)
{
    CTempTree tree;
    tree.WriteFile("keep", kBytes);
    tree.MakeHardLink("keep", "name");
    CListedGroups groups(tree);
    groups.AddGroup({"keep", "name", "copy"});
    CCopyChoices choices;
    choices.Set(0, {1, 2});
    std::atomic<bool> bStop{false};
    CBulkLinkReplace replace(groups.m_state.m_groups, choices);

    const std::vector<GroupLinkResult> results = replace.Run(bStop);

    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(OutcomesOf(results[0].files), (std::vector<LinkOutcome>{LinkOutcome::AlreadyLinked, LinkOutcome::Replaced}));
    TakeInLinkResults(groups.m_state, choices, results);
    EXPECT_EQ(SummarizeGroups(groups.m_state).nGroups, 0u);
}

class BulkLinkReplaceTest : public testing::Test
{
protected:
    // Runs the bulk replacing over the fixture's groups and choices, noting the file count at each
    // progress call. When stopAfter returns true the stop flag is raised from within that call, so
    // a test can stop at an exact file without a second thread.
    std::vector<GroupLinkResult> Run(const std::function<bool(const BulkMoveCount&)>& stopAfter = {})
    {
        CBulkLinkReplace replace(m_groups.m_state.m_groups, m_choices);
        std::atomic<bool> bStop{false};
        std::vector<GroupLinkResult> results = replace.Run(bStop, [&](const BulkMoveCount& done) {
            m_progress.push_back(done.nFiles);
            if (stopAfter && stopAfter(done))
                bStop = true;
        });
        // Read here because the replacer is local to this function.
        m_bStopped = replace.Stopped();
        return results;
    }

    CTempTree m_tree;
    // Refers to m_tree, so it has to be declared after it.
    CListedGroups m_groups{m_tree};
    CCopyChoices m_choices;
    std::vector<uint64_t> m_progress;
    bool m_bStopped = false;
};

TEST_F(BulkLinkReplaceTest, ReplacesEveryChosenCopyAndTheListKeepsOnlyTrueDuplicates)
{
    m_groups.AddGroup({"a/1", "a/2", "a/3"}, "ten bytes!");
    m_groups.AddGroup({"b/1", "b/2"}, "twenty bytes, these!");
    m_groups.AddGroup({"c/1", "c/2"}, "not chosen");
    // Group 0 keeps its first member, position 0. Group 1 has position 0 chosen, so position 1 is
    // the one kept.
    m_choices.Set(0, {2});
    m_choices.Set(1, {0});
    const ResultSummary before = SummarizeGroups(m_groups.m_state);

    const std::vector<GroupLinkResult> results = Run();

    // The count runs on across groups: one file after the first group, two after the second.
    EXPECT_EQ(m_progress, (std::vector<uint64_t>{1, 2}));
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[1].nKept, 1);
    EXPECT_EQ(StateOf(m_tree.Path("b/1")).ino, StateOf(m_tree.Path("b/2")).ino);
    EXPECT_EQ(StateOf(m_tree.Path("a/3")).ino, StateOf(m_tree.Path("a/1")).ino);

    const MoveAftermath aftermath = TakeInLinkResults(m_groups.m_state, m_choices, results);
    // Group 2 had nothing chosen and is not among the changed groups.
    EXPECT_EQ(aftermath.changedGroups, (std::vector<int>{0, 1}));
    EXPECT_EQ(m_groups.Group(0).GetCount(), 2);
    const ResultSummary after = SummarizeGroups(m_groups.m_state);
    EXPECT_EQ(before.nGroups, 3u);
    // Group 0 still has two separate files and group 2 is untouched, while group 1 is down to a
    // single file and no longer counts.
    EXPECT_EQ(after.nGroups, 2u);
    // The replaced copies free 10 bytes for "a/3" and 20 for "b/1", 30 in all: the reclaimable
    // bytes go from 20 + 20 + 10 = 50 down to 20.
    EXPECT_EQ(after.nReclaimableBytes, before.nReclaimableBytes - 30);
    EXPECT_EQ(m_choices.FileCount(), 0u);
}

TEST_F(BulkLinkReplaceTest, AStopLeavesEachFileReplacedOrUntouchedAndNoTemporaryName)
{
    m_groups.AddGroup({"k", "c1", "c2", "c3", "c4", "c5"}, "six of these");
    m_choices.Set(0, {1, 2, 3, 4, 5});
    std::vector<FileState> before;
    for (int i = 0; i < 6; ++i)
        before.push_back(StateOf(m_groups.PathOf(0, i)));

    // The flag goes up in the progress call after the second file, so "c1" and "c2" are done and
    // "c3" is not begun.
    const std::vector<GroupLinkResult> results = Run([](const BulkMoveCount& done) { return done.nFiles == 2; });

    EXPECT_TRUE(m_bStopped);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(OutcomesOf(results[0].files), std::vector<LinkOutcome>(2, LinkOutcome::Replaced));
    for (int i = 1; i < 6; ++i) {
        const FileState now = StateOf(m_groups.PathOf(0, i));
        // Positions 1 and 2 now share the inode of "k"; positions 3 to 5 must still have their own
        // from before the run.
        EXPECT_EQ(now.ino, i <= 2 ? before[0].ino : before[static_cast<size_t>(i)].ino) << i;
        EXPECT_EQ(now.bytes, "six of these");
    }
    EXPECT_EQ(TemporaryNames(m_tree.Root()), std::vector<std::string>{});
    TakeInLinkResults(m_groups.m_state, m_choices, results);
    // With "c1" and "c2" gone from the list, the remaining chosen copies move up from positions 3,
    // 4 and 5 to 1, 2 and 3, and the choices have to follow them.
    EXPECT_EQ(m_choices.Of(0), (std::vector<int>{1, 2, 3}));
}

TEST(LinkReplacerTwoFoldersTest, ACopyInFolder2BecomesANameOfFolder1sFileOnTheSameMount)
{
    // Both folders lie in one temporary tree and nothing is mounted between them, so a link from
    // one to the other is possible.
    CTempTree tree;
    tree.MakeFolder("one");
    tree.MakeFolder("two");
    CListedGroups groups(tree, "one", "two");
    groups.AddGroup({"x", "2:y"});

    const std::vector<LinkedFile> results = CLinkReplacer().ReplaceEach(groups.Group(0), *groups.m_pFolders, {1});

    EXPECT_EQ(OutcomesOf(results), std::vector<LinkOutcome>{LinkOutcome::Replaced});
    EXPECT_EQ(StateOf(tree.Path("two/y")).ino, StateOf(tree.Path("one/x")).ino);
}

// On mounts of a namespace of the test's own: a tmpfs for another mount and
// for a folder made read-only (root may write into any folder whatever its
// mode, never into a read-only mount).
TEST(LinkReplacerMountTest, WhereTheSystemCannotLinkTheCopyIsLeftWithItsReason)
{
    CTempTree tree;
    tree.MakeFolder("one");
    tree.MakeFolder("mnt");
    // The mounts exist only in the child's namespace, so the replacing and its checks run there.
    // Problems are gathered as text and returned, as a failed expectation in the child would not
    // reach the parent's test result.
    const ChildReport report = InOwnMountNamespace([&]() -> std::string {
        // The special exit status tells the parent that mounting is not possible here, which
        // becomes a skipped test and not a failed one.
        if (mount("tmpfs", tree.Path("mnt").c_str(), "tmpfs", 0, "mode=0755") != 0)
            _exit(kNoOwnMounts);
        std::string problems;
        // Takes a group of two with the kept file at position 0 and the copy at position 1, and
        // requires the outcome, the full reason and an unchanged copy. A wrong outcome does not
        // end the child, so the later cases still report.
        const auto expect = [&](const char* pszCase, const CListedGroups& groups, LinkOutcome outcome,
                                const char* pszReason) {
            const FileState before = StateOf(groups.PathOf(0, 1));
            const std::vector<LinkedFile> results =
                CLinkReplacer().ReplaceEach(groups.Group(0), *groups.m_pFolders, {1});
            const CString strKept = groups.PathOf(0, 0);
            if (results.size() != 1 || results[0].outcome != outcome)
                problems += std::string(pszCase) + ": not the outcome expected\n";
            else if (NotLinkedReason(results[0], strKept) != CString::Formatted(pszReason, strKept.c_str()))
                problems += std::string(pszCase) + ": " + NotLinkedReason(results[0], strKept).str() + "\n";
            if (!(StateOf(groups.PathOf(0, 1)) == before))
                problems += std::string(pszCase) + ": the copy changed\n";
        };

        CListedGroups acrossMounts(tree);
        acrossMounts.AddGroup({"one/k", "mnt/c"});
        expect("another mount", acrossMounts, LinkOutcome::OtherMount, linktexts::kOtherMount);

        // The same refusal when the copy belongs to the second root: the recorded folder differs,
        // but the mount is again what prevents the link.
        CListedGroups twoFolders(tree, "one", "mnt");
        twoFolders.AddGroup({"x", "2:y"});
        expect("folder 2 on another mount", twoFolders, LinkOutcome::OtherMount, linktexts::kOtherMount);

        // The files must be written before the remount below makes the folder read-only. This case
        // comes last, since nothing more can be written to the mount afterwards.
        CListedGroups readOnly(tree);
        readOnly.AddGroup({"mnt/k2", "mnt/c2"});
        if (mount(nullptr, tree.Path("mnt").c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
            _exit(kNoOwnMounts);
        expect("a read-only folder", readOnly, LinkOutcome::Failed, linktexts::kReadOnly);
        if (!TemporaryNames(tree.Root()).empty())
            problems += "a temporary name was left\n";
        return problems;
    });
    if (report.nExitStatus == kNoOwnMounts)
        GTEST_SKIP() << "no private mount can be made here";
    EXPECT_EQ(report.nExitStatus, 0);
    EXPECT_EQ(report.text, "");
}

// vfat has no hard links; it takes a loop device and mkfs.vfat to make one.
TEST(LinkReplacerMountTest, OnAFileSystemWithoutHardLinksTheCopyIsLeftWithItsReason)
{
    CTempTree tree;
    tree.MakeFolder("mnt");
    const std::string image = tree.Path("fat.img").str();
    // truncate makes the 2 MB image without writing data, and mkfs.vfat runs only if that worked.
    // A missing tool also gives a non-zero status, so the test is skipped.
    const std::string make = "truncate -s 2M '" + image + "' && mkfs.vfat '" + image + "' >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0)
        GTEST_SKIP() << "mkfs.vfat cannot make a vfat image here";
    const ChildReport report = InOwnMountNamespace([&]() -> std::string {
        // The shell started here inherits the child's namespace, so the mount is visible there and
        // not to the parent.
        const std::string mountIt = "mount -o loop '" + image + "' '" + tree.Path("mnt").str() + "' 2>/dev/null";
        if (std::system(mountIt.c_str()) != 0)
            _exit(kNoOwnMounts);
        CListedGroups groups(tree);
        groups.AddGroup({"mnt/k", "mnt/c"});
        const FileState before = StateOf(tree.Path("mnt/c"));
        const std::vector<LinkedFile> results = CLinkReplacer().ReplaceEach(groups.Group(0), *groups.m_pFolders, {1});
        std::string problems;
        // This text is compared as it stands, without the kept file's path filled in.
        if (results.size() != 1 || results[0].outcome != LinkOutcome::NoHardLinks)
            problems += "not refused as a file system without hard links\n";
        else if (NotLinkedReason(results[0], tree.Path("mnt/k")) != CString(linktexts::kNoHardLinks))
            problems += "reason not named\n";
        // Checked before the child ends, because the parent sees just the empty folder beneath the
        // mount.
        if (!(StateOf(tree.Path("mnt/c")) == before) || !TemporaryNames(tree.Path("mnt")).empty())
            problems += "the copy changed, or a temporary name was left\n";
        return problems;
    });
    if (report.nExitStatus == kNoOwnMounts)
        GTEST_SKIP() << "no vfat image can be mounted here (loop device or vfat driver missing)";
    EXPECT_EQ(report.nExitStatus, 0);
    // The exit status shows that the child ran to its end; the empty text shows that none of its
    // checks found a problem.
    EXPECT_EQ(report.text, "");
}

} // namespace
