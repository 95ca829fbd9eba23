/*
 * Runs the whole duplicate search on real temporary trees and checks what the recording host was
 * shown, what the run state holds afterwards and which outcome came back. Each run walks the
 * folder into a work list, then reads same-sized files and moves equal ones into groups. Cancels,
 * failures and swapped files are injected from the host's callbacks or a CFaultScope, so they
 * strike at a known point of that path. The fixture keeps one host, state and named cancel event
 * for successive runs, which lets a test see what one run leaves for the next; several table tests
 * build their own for each case.
 */
#include "CBatchReader.h"
#include "CRecordingHost.h"
#include "CTempTree.h"
#include "DeepTree.h"
#include "DetectionRun.h"
#include "TestRecords.h"
#include "ResourceExhausted.h"
#include "ErrorText.h"
#include "SystemCalls.h"
#include "GroupingFixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <new>
#include <set>

namespace {

// Compared as a whole, so a cancelled run must match both texts and the icon, and must show the
// message exactly once.
const ShownMessage kCancelMessage{"中止イベントを検出しました。", "中止イベント", MessageIcon::Warning};

// Builds the countdown status as the run words it: Remaining(4) gives "調査 残り 4 ファイル". The tests
// compare whole status lists, so a change in that wording has to be made here as well.
CString Remaining(int n)
{
    return CString::Formatted("調査 残り %d ファイル", n);
}

class DetectionRunTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The event is reached by name, so each test lowers it first rather than rely on the state
        // it was found in.
        m_event.Reset();
        m_request.strFolder1 = m_tree.Root();
        // The exact countdowns below are those of one thread; two threads
        // are held to one in the differential test.
        m_request.bSecondThread = false;
    }

    // Host and state are the fixture's own, so a second call starts with the lines, statuses and
    // groups the first one left.
    RunOutcome Run() { return RunDetection(m_host, m_cancel, m_request, m_state); }

    // Two pairs of identical files: one pair in the root, one in a
    // subfolder, so the root pair's group comes first whatever the order of
    // the folder's entries.
    void MakeTwoPairs()
    {
        // The root pair is 10 bytes long and the pair in the subfolder 20, so the two are never
        // compared with each other. The countdown goes from 4 to 2 once the first size is settled.
        m_tree.WriteFile("a1", "ten bytes!");
        m_tree.WriteFile("a2", "ten bytes!");
        m_tree.WriteFile("sub/b1", "twenty bytes, twenty");
        m_tree.WriteFile("sub/b2", "twenty bytes, twenty");
    }

    // Gives the name the first group line must show, which depends on the order the file system
    // lists a1 and a2 in. It holds only while the root contains nothing but that pair and "sub";
    // with no such file it returns an empty text.
    CString FirstRootPairName() const
    {
        for (const std::string& strName : ListFolder(m_tree.Root()))
            if (strName != "sub")
                return CString(strName);
        return {};
    }

    CTempTree m_tree;
    CRecordingHost m_host;
    RunRequest m_request;
    CRunState m_state;
    CNamedEvent m_event{kCancelEventName};
    // Built from m_event, so it has to stay declared below it: members are initialised in the
    // order of their declaration.
    CCancelSignal m_cancel{m_event};
};

TEST_F(DetectionRunTest, RefusedFolderTextsChangeNothing)
{
    // A plain file, a folder and a link to that folder are enough to build the refusals below;
    // "missing" is deliberately not created.
    m_tree.WriteFile("file", "x");
    m_tree.MakeFolder("ok");
    m_tree.MakeSymlink(m_tree.Path("ok").str(), "link-to-ok");

    // Used by two cases: a separator at the end of a missing path must not change the answer.
    const ShownMessage missing{"フォルダ１に正しいパスを指定してください。", "フォルダ１が存在しません", MessageIcon::Warning};
    const ShownMessage sameFolder{"フォルダ１とフォルダ２が同じフォルダです。", "フォルダ２の指定", MessageIcon::Warning};
    struct Case
    {
        CString strFolder1;
        CString strFolder2;
        ShownMessage message;
    };
    // One case for each reason to refuse. The last three name one folder in different ways, as the
    // same text, with a trailing separator and through a link, so comparing the two texts alone
    // would let two of them pass.
    const Case cases[] = {
        {"", "", {"フォルダ１を指定してください。", "フォルダ１の指定がありません", MessageIcon::Warning}},
        {m_tree.Path("missing"), "", missing},
        {m_tree.Path("missing/"), "", missing},
        {m_tree.Path("file"),
         "",
         {"フォルダ１にはフォルダを指定してください。", "フォルダ１がフォルダではありません", MessageIcon::Warning}},
        {m_tree.Path("ok"),
         m_tree.Path("missing"),
         {"フォルダ２に正しいパスを指定してください。", "フォルダ２が存在しません", MessageIcon::Warning}},
        {m_tree.Path("ok"),
         m_tree.Path("file"),
         {"フォルダ２にはフォルダを指定してください。", "フォルダ２がフォルダではありません", MessageIcon::Warning}},
        {m_tree.Path("ok"), m_tree.Path("ok"), sameFolder},
        {m_tree.Path("ok"), m_tree.Path("ok/"), sameFolder},
        {m_tree.Path("ok"), m_tree.Path("link-to-ok"), sameFolder},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strFolder1.str());
        CRecordingHost host;
        RunRequest request;
        request.strFolder1 = c.strFolder1;
        request.strFolder2 = c.strFolder2;
        CRunState state;
        // Fills the state with leftovers of an imaginary earlier run; if a refused run cleared
        // anything before its checks were done, the counts below would show it.
        state.m_strFolder = "previous";
        ASSERT_TRUE(state.m_entries.AddTail(FileEntry{"left over", 5, 0, FileEntry::File}));
        ASSERT_TRUE(state.m_groups[0].AddTail(FileEntry{"group member", 5, 0, FileEntry::File}));
        state.m_nGroupCount = 1;

        EXPECT_EQ(RunDetection(host, m_cancel, request, state), RunOutcome::Refused);
        EXPECT_EQ(host.m_messages, std::vector<ShownMessage>{c.message});
        // The list on screen belongs to the previous run and must survive a refusal, so neither a
        // clear nor a status is expected.
        EXPECT_EQ(host.m_nClears, 0);
        EXPECT_TRUE(host.m_statuses.empty());
        EXPECT_EQ(state.m_entries.GetCount(), 1);
        EXPECT_EQ(state.m_nGroupCount, 1);
        EXPECT_EQ(state.m_groups[0].GetCount(), 1);
        // Folder 2 is read only after folder 1 was taken as the run's root.
        EXPECT_EQ(state.m_strFolder, c.strFolder2.IsEmpty() ? CString("previous") : c.strFolder1);
        // The wait cursor is taken once even for a refused run, and the depth of 0 shows it was
        // given back on the early return.
        EXPECT_EQ(host.m_nWaitCursorDepth, 0);
        EXPECT_EQ(host.m_nWaitCursorUses, 1);
    }
}

TEST_F(DetectionRunTest, AcceptsAFolderTextEndingInASeparatorAndTheTopFolder)
{
    EXPECT_TRUE(ValidateFolder(m_host, "/"));
    EXPECT_TRUE(m_host.m_messages.empty());

    // The top folder already ends in the separator, so joining must not add another: the result is
    // "/x", not "//x".
    CFolderTable folders("/");
    EXPECT_EQ(folders.FullPathOf(MakeRecord(folders, "", "x", 1)), CString("/x"));
    EXPECT_EQ(folders.FullPathOf(MakeRecord(folders, "a/b", "x", 1)), CString("/a/b/x"));

    MakeTwoPairs();
    m_request.strFolder1 = CString::Formatted("%s/", m_tree.Root().c_str());
    ASSERT_EQ(Run(), RunOutcome::Completed);
    ASSERT_EQ(m_state.m_nGroupCount, 2);
    EXPECT_EQ(m_state.m_strFolder, m_request.strFolder1) << "the root is kept as the user gave it";
    // Group 1 is the pair in the subfolder. Whether its first member is b1 or b2 depends on the
    // listing order, so the name is taken from the record.
    const FileEntry& member = *m_state.m_groups[1].GetAt(0);
    // The root was given with a trailing separator, yet the joined path must equal the one built
    // without it.
    EXPECT_EQ(m_state.m_groups.Folders().FullPathOf(member), m_tree.Path(std::string("sub/") + member.pszName));
}

// A folder of any depth or name length is walked and compared like any
// other: the same groups whether it is typed in full or relative to the
// working folder, and a folder deeper than PATH_MAX is accepted too.
TEST_F(DetectionRunTest, DeepFoldersAndLongNamesGiveTheSameGroupsTypedEitherWay)
{
    const DeepTree deep = MakeDeepTree(m_tree);
    // Runs on one folder and returns its groups as sets of paths, so neither the order of the
    // groups nor that of their members matters. The prefix turns paths relative to the run's root
    // into paths relative to the temporary tree, the form deep.groups uses.
    const auto groupsOfRun = [&](const CString& strFolder, const std::string& strPrefix) {
        m_request.strFolder1 = strFolder;
        EXPECT_EQ(Run(), RunOutcome::Completed);
        EXPECT_TRUE(m_host.m_messages.empty());
        EXPECT_TRUE(m_state.m_skipped.IsEmpty());
        std::set<std::set<std::string>> groups;
        for (int g = 0; g < m_state.m_nGroupCount; ++g) {
            std::set<std::string> members;
            for (const std::string& strMember : RelativePaths(m_state.m_groups.Folders(), m_state.m_groups[g]))
                members.insert(strPrefix + strMember);
            groups.insert(members);
        }
        return groups;
    };
    EXPECT_EQ(groupsOfRun(m_tree.Path("top"), "top/"), deep.groups);

    // The working folder belongs to the whole process, so it is saved here and put back before the
    // relative results are judged.
    char szWorking[4096];
    ASSERT_NE(getcwd(szWorking, sizeof szWorking), nullptr);
    ASSERT_EQ(chdir(m_tree.Root().c_str()), 0);
    // Both relative runs happen while the working folder is the tree's root; "top" would not be
    // found from anywhere else.
    const auto relative = groupsOfRun("top", "top/");
    const auto relativeWithDot = groupsOfRun("./top/", "top/");
    ASSERT_EQ(chdir(szWorking), 0);
    EXPECT_EQ(relative, deep.groups);
    EXPECT_EQ(relativeWithDot, deep.groups);

    // More than 10,000 characters is over twice the 4096 of PATH_MAX on Linux, so this folder
    // cannot be handed to a single system call as one path.
    const CString strDeepFolder = m_tree.Path(deep.strDeep);
    ASSERT_GT(strDeepFolder.GetLength(), 10000u);
    const auto deepest = groupsOfRun(strDeepFolder, deep.strDeep + "/");
    ASSERT_EQ(deepest.size(), 1u);
    // The pair found from down here must not be one of the whole tree's groups, so the result
    // cannot be a mere repeat of the earlier runs.
    EXPECT_TRUE(deep.groups.count(*deepest.begin()) == 0 && deepest.begin()->size() == 2);
    const FileEntry& member = *m_state.m_groups[0].GetAt(0);
    EXPECT_EQ(m_state.m_groups.Folders().FullPathOf(member), CString(strDeepFolder.str() + "/" + member.pszName));
}

TEST_F(DetectionRunTest, ASignalRaisedBetweenRunsDoesNotStopTheNext)
{
    MakeTwoPairs();
    // Nobody lowers the signal before the run, so the run itself has to drop a stale one at its
    // start; otherwise it would stop in the walk.
    m_event.Raise();
    EXPECT_EQ(Run(), RunOutcome::Completed);
    EXPECT_TRUE(m_host.m_messages.empty());
    EXPECT_EQ(m_state.m_nGroupCount, 2);
    // Four files are open at first, two after the root pair is settled, and the end text replaces
    // the countdown after the second pair.
    EXPECT_EQ(m_host.m_statuses, (std::vector<CString>{Remaining(4), Remaining(2), "調査完了"}));
    EXPECT_EQ(m_host.m_nRemoveEnabled, 1);
}

TEST_F(DetectionRunTest, ACancelDuringTheWalkKeepsItsLinesAndTheLastGroups)
{
    MakeTwoPairs();
    m_tree.WriteFile("c", "single");
    ASSERT_EQ(Run(), RunOutcome::Completed);
    // Kept to compare with the run after the cancel: on an unchanged tree it must list the same
    // lines again.
    const std::vector<ResultLine> groupLines = m_host.m_lines;
    const size_t nStatuses = m_host.m_statuses.size();

    // Set only after the first run, so it acts on the second. That run clears the list first, so a
    // size of 2 means its second walk line.
    m_host.m_onAddResultLine = [&](const ResultLine&) {
        if (m_host.m_lines.size() == 2)
            m_event.Raise();
    };
    EXPECT_EQ(Run(), RunOutcome::Cancelled);
    EXPECT_EQ(m_host.m_messages, std::vector<ShownMessage>{kCancelMessage});
    EXPECT_FALSE(m_event.IsRaised()) << "the report clears the signal";
    EXPECT_EQ(m_host.m_lines.size(), 2u) << "the walk's lines stay";
    EXPECT_EQ(m_state.m_entries.GetCount(), 2) << "the work list stays";
    // Just one status is added: the walk shows no countdown, so a run cancelled there reports its
    // end and nothing else.
    ASSERT_EQ(m_host.m_statuses.size(), nStatuses + 1);
    EXPECT_EQ(m_host.m_statuses.back(), CString("調査中止")) << "the last run's status no longer stands";
    EXPECT_EQ(m_state.m_nGroupCount, 2) << "the groups of the last run stay";
    // The old groups are still held, but the lines on screen are now the walk's. If tag 0 still
    // found a group, a choice in the list would act on files the line does not show.
    EXPECT_EQ(m_state.FindGroupForTag(0), nullptr) << "walk lines do not name groups";
    EXPECT_EQ(m_host.m_nRemoveEnabled, 1);

    m_host.m_onAddResultLine = nullptr;
    EXPECT_EQ(Run(), RunOutcome::Completed) << "a run after a cancel starts normally";
    EXPECT_EQ(m_host.m_lines, groupLines);
    EXPECT_NE(m_state.FindGroupForTag(1), nullptr);
}

TEST_F(DetectionRunTest, ACancelDuringGroupingStopsAfterTheCurrentReference)
{
    MakeTwoPairs();
    m_host.m_onAddResultLine = [&](const ResultLine& line) {
        // Group lines start with "重複" and walk lines do not, which is how these tests tell the two
        // phases apart.
        if (line.strText.str().starts_with("重複"))
            m_event.Raise();
    };
    EXPECT_EQ(Run(), RunOutcome::Cancelled);
    EXPECT_EQ(m_host.m_messages, std::vector<ShownMessage>{kCancelMessage});
    EXPECT_EQ(m_host.m_statuses, (std::vector<CString>{Remaining(4), "調査中止"}));
    // The group whose line raised the signal is finished and kept; the second pair never gets a
    // line.
    EXPECT_EQ(m_host.m_lines,
              (std::vector<ResultLine>{{CString::Formatted("重複ファイル数 2：%s", FirstRootPairName().c_str()), 0}}));
    EXPECT_EQ(m_host.m_nRemoveEnabled, 0);
    EXPECT_EQ(m_state.m_nGroupCount, 1);
    // The cancelled run leaves the records it had not reached in the work list. They are compared
    // as a set because the folder's listing order is not fixed.
    const std::vector<std::string> left = RelativePaths(*m_state.m_pFolders, m_state.m_entries);
    EXPECT_EQ(std::set<std::string>(left.begin(), left.end()), (std::set<std::string>{"sub/b1", "sub/b2"}));
    EXPECT_FALSE(m_event.IsRaised());
}

// A read that fails, at a file's first block or part-way through it, is
// that file's fault: it is named with the others that could not be looked
// at, matches nothing, and the run goes on to its end.
TEST_F(DetectionRunTest, AReadErrorIsOneFilesFaultAndTheRunGoesOn)
{
    struct Case
    {
        const char* pszWhere;
        int nFailingRead;  // of the failing file's reads
    };
    // 200,000 bytes take more than one read, so there is a second read of b1 to fail in the
    // "part-way" case.
    const std::string big = PatternBytes(200'000, 3);
    for (const Case& c : {Case{"first block", 1}, Case{"part-way", 2}}) {
        SCOPED_TRACE(c.pszWhere);
        CTempTree tree;
        tree.WriteFile("a1", "ten bytes!");
        tree.WriteFile("a2", "ten bytes!");
        tree.WriteFile("sub/b1", big);
        tree.WriteFile("sub/b2", big);
        tree.WriteFile("sub/b3", big);
        CRecordingHost host;
        RunRequest request;
        request.strFolder1 = tree.Root();
        CRunState state;
        int nReadsOfB1 = 0;
        sys::CFaultScope faults([&](sys::Call call, const char* pszName) {
            // The counter moves only for reads of b1, since the name is tested first. With
            // nFailingRead at 2, the first read passes, the second gives EIO, and the error is not
            // repeated.
            return call == sys::Call::Read && std::string_view(pszName).ends_with("b1") && ++nReadsOfB1 == c.nFailingRead
                       ? EIO
                       : 0;
        });
        EXPECT_EQ(RunDetection(host, m_cancel, request, state), RunOutcome::CompletedWithSkips);
        EXPECT_TRUE(host.m_messages.empty());
        // The last status is the same as after a flawless run; the outcome and the skipped list
        // are what tell the two apart.
        EXPECT_EQ(host.m_statuses.back(), CString("調査完了"));
        ASSERT_EQ(state.m_skipped.GetCount(), 1u);
        EXPECT_EQ(state.m_skipped.First()[0].strPath, tree.Path("sub/b1"));
        EXPECT_EQ(state.m_skipped.First()[0].nError, EIO);
        ASSERT_EQ(state.m_nGroupCount, 2) << "both groups are made, the failing file in neither";
        const std::vector<std::string> big = RelativePaths(state.m_groups.Folders(), state.m_groups[1]);
        EXPECT_EQ(std::set<std::string>(big.begin(), big.end()), (std::set<std::string>{"sub/b2", "sub/b3"}));
    }
}

// Memory or descriptors running out anywhere in a run (here: as a line is
// added, or as a file is opened) stop it with a message of their own; the
// run never goes on as if the records had been seen.
TEST_F(DetectionRunTest, RunningOutOfMemoryOrDescriptorsStopsTheRunWithAMessage)
{
    const ShownMessage outOfMemory{"メモリが足りなくなったため、調査を中止しました。\n一覧は途中までのものです。", "メモリ不足",
                                   MessageIcon::Error};
    const ShownMessage outOfFiles{"同時に開けるファイルの数が足りなくなったため、調査を中止しました。\n一覧は途中までのものです。",
                                  "ファイルを開けません", MessageIcon::Error};
    MakeTwoPairs();
    // The point of the run at which a case fails: a line of the walk, a line of a group, or the
    // opening of a file to be read.
    enum class Where { WalkLine, GroupLine, Open };
    struct Case
    {
        const char* pszName;
        Where where;
        std::function<void()> fail;
        ShownMessage message;
    };
    // bad_alloc and ENOMEM must lead to the same message, and EMFILE and ENFILE to the other,
    // wherever in the run they are thrown.
    const Case cases[] = {
        {"bad_alloc in the walk", Where::WalkLine, [] { throw std::bad_alloc(); }, outOfMemory},
        {"bad_alloc in the grouping", Where::GroupLine, [] { throw std::bad_alloc(); }, outOfMemory},
        {"bad_alloc at an open", Where::Open, [] { throw std::bad_alloc(); }, outOfMemory},
        {"no memory for a record", Where::WalkLine, [] { throw CResourceExhausted(ENOMEM); }, outOfMemory},
        {"no descriptors", Where::Open, [] { throw CResourceExhausted(EMFILE); }, outOfFiles},
        {"none in the system", Where::GroupLine, [] { throw CResourceExhausted(ENFILE); }, outOfFiles},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        // The host is new for each case, but the state is not: every run starts from what the
        // failed one before it left.
        m_host = CRecordingHost();
        m_request.strFolder1 = m_tree.Root();
        m_host.m_onAddResultLine = [&](const ResultLine& line) {
            const bool bGroupLine = line.strText.str().starts_with("重複");
            if ((c.where == Where::WalkLine && !bGroupLine) || (c.where == Where::GroupLine && bGroupLine))
                c.fail();
        };
        sys::CFaultScope fault([&](sys::Call call, const char*) {
            // Opens pass until the state says group lines are shown, so the failure lands in the
            // reading and not in the walk.
            if (c.where == Where::Open && call == sys::Call::Open && m_state.m_bGroupLinesShown)
                c.fail();
            return 0;
        });

        EXPECT_EQ(Run(), RunOutcome::OutOfResources);
        EXPECT_EQ(m_host.m_messages, std::vector<ShownMessage>{c.message});
        EXPECT_EQ(m_host.m_statuses.back(), CString("調査中止"));
        EXPECT_NE(m_host.m_statuses.back(), CString("調査完了"));
        // Unlike after a cancel, where the unfinished records stay in the work list.
        EXPECT_EQ(m_state.m_entries.GetCount(), 0) << "the work list is given back";
        EXPECT_EQ(m_state.m_nGroupCount, 0) << "a group stopped half-way is not counted";
        EXPECT_EQ(m_host.m_nRemoveEnabled, 0);
        // The exception leaves the run from deep inside, and the wait cursor must still be given
        // back on the way out.
        EXPECT_EQ(m_host.m_nWaitCursorDepth, 0);
    }

    m_host = CRecordingHost();
    m_request.strFolder1 = m_tree.Root();
    EXPECT_EQ(Run(), RunOutcome::Completed) << "the next run starts afresh";
    EXPECT_EQ(m_state.m_nGroupCount, 2);
}

// The outcome comes from what the run met, not from its last status text.
TEST_F(DetectionRunTest, ARunThatHadToSkipEntriesSaysSoInItsOutcome)
{
    MakeTwoPairs();
    // Plays the part of a walk that could not look at something, by adding an entry as walk lines
    // appear. It has to happen during the run, because a run begins by emptying this list.
    m_host.m_onAddResultLine = [&](const ResultLine& line) {
        if (!line.strText.str().starts_with("重複"))
            m_state.m_skipped.Add(m_tree.Path("sub/unlisted"), EACCES);
    };
    EXPECT_EQ(Run(), RunOutcome::CompletedWithSkips);
    EXPECT_EQ(m_host.m_statuses.back(), CString("調査完了"));
    EXPECT_EQ(m_state.m_nGroupCount, 2) << "everything else was grouped";
    EXPECT_FALSE(m_state.m_skipped.IsEmpty());

    m_host.m_onAddResultLine = nullptr;
    EXPECT_EQ(Run(), RunOutcome::Completed) << "each run starts with no skipped entries";
}

// The console's cancel is a request of its own process: nothing in a run
// clears it, so one made before the run started stops it as well.
TEST_F(DetectionRunTest, AProcessLocalRequestStopsTheRunAndStays)
{
    MakeTwoPairs();
    std::atomic<bool> bRequested{false};
    // This signal watches the flag alone, so the flag must outlive it and the fixture's named
    // event plays no part.
    CCancelSignal cancel(bRequested);
    m_host.m_onAddResultLine = [&](const ResultLine& line) {
        if (line.strText.str().starts_with("重複"))
            bRequested = true;
    };
    // Raised to prove it is ignored: a run that watched it would either stop in the walk with no
    // group or lower it.
    m_event.Raise();
    EXPECT_EQ(RunDetection(m_host, cancel, m_request, m_state), RunOutcome::Cancelled);
    EXPECT_EQ(m_state.m_nGroupCount, 1) << "the named event is nothing to this run";
    EXPECT_TRUE(m_event.IsRaised()) << "and it is left alone";
    EXPECT_TRUE(bRequested);

    m_host.m_onAddResultLine = nullptr;
    // No callback sets the flag this time; it is still true from the run before, and that alone
    // stops this one.
    EXPECT_EQ(RunDetection(m_host, cancel, m_request, m_state), RunOutcome::Cancelled) << "a request is never taken back";
    // The runs above left the event raised, so the test lowers it itself.
    m_event.Reset();
}

} // namespace

namespace {

// Between the walk and the reading, a folder is swapped: for a link to a
// folder outside the tree holding the same names and bytes, on the way to
// the files or as their own folder, or for a plain file. Its files are not
// the ones listed: each is reported as changed since it was listed (not as
// a link loop or a missing folder), and the rest is grouped.
TEST_F(DetectionRunTest, FilesWhoseFolderWasSwappedAreReportedAsChanged)
{
    // The names and bytes equal those in the tree, so a run that followed the link would find a
    // perfectly good pair and group it. Only noticing the swap gives the expected result.
    CTempTree outside;
    outside.WriteFile("deeper/b1", "twenty bytes, twenty");
    outside.WriteFile("deeper/b2", "twenty bytes, twenty");
    struct Case
    {
        const char* pszName;
        std::function<void(CTempTree&)> swap;
    };
    const Case cases[] = {
        {"a folder on the way made a link",
         [&](CTempTree& tree) {
             // The folder is moved aside, not deleted, so the listed files still exist under "old"
             // while their listed paths lead elsewhere.
             rename(tree.Path("sub").c_str(), tree.Path("old").c_str());
             tree.MakeSymlink(outside.Root().str(), "sub");
         }},
        {"the files' own folder made a link",
         [&](CTempTree& tree) {
             rename(tree.Path("sub/deeper").c_str(), tree.Path("old").c_str());
             tree.MakeSymlink(outside.Path("deeper").str(), "sub/deeper");
         }},
        {"the files' own folder made a file",
         [&](CTempTree& tree) {
             rename(tree.Path("sub/deeper").c_str(), tree.Path("old").c_str());
             tree.WriteFile("sub/deeper", "a file now");
         }},
    };
    for (const bool bBatches : {true, false}) {
        // The setting outlives the run, so both ways of reading are tried in turn and batches are
        // allowed again at the end.
        CBatchReader::Allow(bBatches);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.pszName << (bBatches ? ", io_uring" : ", file by file"));
            CTempTree tree;
            tree.WriteFile("a1", "ten bytes!");
            tree.WriteFile("a2", "ten bytes!");
            tree.WriteFile("sub/deeper/b1", "twenty bytes, twenty");
            tree.WriteFile("sub/deeper/b2", "twenty bytes, twenty");
            CRecordingHost host;
            RunRequest request;
            request.strFolder1 = tree.Root();
            request.bSecondThread = false;
            host.m_onClearResultList = [&](int nClears) {
                // A run clears the list twice: before the walk, and again before the group lines.
                // At the second clear the files are listed but not yet read, which is the moment
                // for the swap.
                if (nClears == 2)
                    c.swap(tree);
            };
            CRunState state;
            EXPECT_EQ(RunDetection(host, m_cancel, request, state), RunOutcome::CompletedWithSkips);
            std::set<std::string> skipped;
            for (const SkippedEntry& entry : state.m_skipped.First()) {
                skipped.insert(entry.strPath.str());
                // All three swaps must give this one error, though the system itself would report
                // a link and a plain file in the path differently.
                EXPECT_EQ(entry.nError, kErrorChangedSinceListed) << entry.strPath.str();
            }
            EXPECT_EQ(skipped, (std::set<std::string>{tree.Path("sub/deeper/b1").str(), tree.Path("sub/deeper/b2").str()}));
            // Only the pair in the root is left to group.
            ASSERT_EQ(state.m_nGroupCount, 1);
            EXPECT_EQ(state.m_groups[0].GetCount(), 2);
        }
    }
    CBatchReader::Allow(true);
}

// Between the walk and the reading, someone who may write in the tree puts
// something else under the name of a listed file: a link to a file of the
// same bytes outside the tree, a FIFO held open by a writer, another file
// of the same name, size and bytes. None of it is ever compared: the name
// is reported as changed, the rest is grouped, the run ends.
TEST_F(DetectionRunTest, AFileSwappedAfterTheWalkIsReportedAsChangedAndNeverCompared)
{
    CTempTree outside;
    outside.WriteFile("secret", "twenty bytes, twenty");
    struct Case
    {
        const char* pszName;
        std::function<void(CTempTree&)> swap;
    };
    // Stays at -1 except in the FIFO case; the descriptor has to remain open until the run has
    // ended.
    int nWriterFd = -1;
    const Case cases[] = {
        {"a link to a file outside the tree",
         [&](CTempTree& tree) {
             // The name has to be free before a link can be made under it.
             tree.Remove("sub/b1");
             tree.MakeSymlink(outside.Path("secret").str(), "sub/b1");
         }},
        {"a FIFO held open for writing",
         [&](CTempTree& tree) {
             tree.Remove("sub/b1");
             tree.MakeFifo("sub/b1");
             // On Linux, opening a FIFO for reading and writing succeeds at once with no one at
             // the other end, where opening it only for writing without blocking would fail. With
             // this writer present, a blocking read would wait for data that never comes.
             nWriterFd = open(tree.Path("sub/b1").c_str(), O_RDWR | O_NONBLOCK);
         }},
        {"another file of the same name, size and bytes",
         [&](CTempTree& tree) {
             // Made while the old one still holds its inode, then moved over it.
             tree.WriteFile("sub/new", "twenty bytes, twenty");
             // Name, size and bytes all agree afterwards, so the run can tell only by the identity
             // of the file it listed.
             rename(tree.Path("sub/new").c_str(), tree.Path("sub/b1").c_str());
         }},
    };
    for (const bool bBatches : {true, false}) {
        CBatchReader::Allow(bBatches);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.pszName << (bBatches ? ", io_uring" : ", file by file"));
            CTempTree tree;
            tree.WriteFile("a1", "ten bytes!");
            tree.WriteFile("a2", "ten bytes!");
            // Three copies, so that a pair remains to be grouped once b1 is set aside.
            tree.WriteFile("sub/b1", "twenty bytes, twenty");
            tree.WriteFile("sub/b2", "twenty bytes, twenty");
            tree.WriteFile("sub/b3", "twenty bytes, twenty");
            CRecordingHost host;
            RunRequest request;
            request.strFolder1 = tree.Root();
            request.bSecondThread = false;
            host.m_onClearResultList = [&](int nClears) {
                if (nClears == 2)
                    c.swap(tree);
            };
            CRunState state;
            EXPECT_EQ(RunDetection(host, m_cancel, request, state), RunOutcome::CompletedWithSkips);
            ASSERT_EQ(state.m_skipped.GetCount(), 1u);
            EXPECT_EQ(state.m_skipped.First()[0].strPath, tree.Path("sub/b1"));
            EXPECT_EQ(state.m_skipped.First()[0].nError, kErrorChangedSinceListed);
            ASSERT_EQ(state.m_nGroupCount, 2);
            // Members of both groups go into one set, which shows at once that b1 is in neither
            // and that nothing else was lost.
            std::set<std::string> members;
            for (int g = 0; g < state.m_nGroupCount; ++g)
                for (int i = 0; i < state.m_groups[g].GetCount(); ++i)
                    members.insert(state.m_groups.Folders().RelativePathOf(*state.m_groups[g].GetAt(i)).str());
            EXPECT_EQ(members, (std::set<std::string>{"a1", "a2", "sub/b2", "sub/b3"}));
            if (nWriterFd >= 0)
                close(nWriterFd);
            // Reset so that the next case does not close this number again, when it may already
            // belong to another open file.
            nWriterFd = -1;
        }
    }
    CBatchReader::Allow(true);
}

} // namespace
