/*
 * Drives the main window through its own controls and checks what the user would see. A test
 * writes files into a temporary tree, names a folder in the first field, starts a run and then
 * reads the result list, the status text and the recorded message boxes. Lines carry a tag that
 * leads through the window's run state to a group, and that path is checked as closely as the
 * text. Slowed or failing system calls are put in place by scoped objects around a run. Recorded
 * messages pile up, so tests that expect a count after several steps clear them in between.
 */
#include "CFixtureTree.h"
#include "CNamedEvent.h"
#include "CPairwickDlg.h"
#include "CScriptedDialogs.h"
#include "CUrlRecorder.h"
#include "CDupDetailDlg.h"
#include "CTempTree.h"
#include "ControlIds.h"
#include "DeepTree.h"
#include "SystemCalls.h"
#include "WindowDriving.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <new>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Shown after a run that reached its end, even if some files could not be read. A stopped run
// shows 調査中止 instead.
const QString kCompleted = QStringLiteral("調査完了");

// Three copies in the root and below it, a pair two levels apart, a file of
// its own and an empty file (never grouped).
void WriteDuplicates(CFixtureTree& tree)
{
    // Callers count on exactly two groups from this tree, one of three files and one of two.
    // Another file with either content changes the numbers they compare.
    tree.Write(QStringLiteral("a.txt"), "same contents");
    tree.Write(QStringLiteral("b.txt"), "same contents");
    tree.Write(QStringLiteral("sub/c.txt"), "same contents");
    tree.Write(QStringLiteral("d.bin"), "twin");
    tree.Write(QStringLiteral("sub/deeper/e.bin"), "twin");
    tree.Write(QStringLiteral("f.txt"), "only one like me");
    tree.Write(QStringLiteral("empty.txt"), "");
}

// Gives a group's relative paths as a set, so comparisons do not depend on the order of its
// entries. An entry is turned into a path through the folder table, so pass the table that belongs
// to the same groups.
std::set<QString> MembersOf(const CFolderTable& folders, const CEntryList<FileEntry>& group)
{
    std::set<QString> members;
    for (int i = 0; i < group.GetCount(); ++i)
        members.insert(QString::fromStdString(folders.RelativePathOf(*group.GetAt(i)).str()));
    return members;
}

// Google Test builds a new fixture for each test, so window, recorded dialogs and tree start fresh
// every time.
class MainWindowTest : public ::testing::Test
{
protected:
    MainWindowTest() : m_event(kCancelEventName), m_dlg(m_event, m_dialogs) { m_dlg.show(); }

    QAbstractItemView& ResultList() { return *Control<QAbstractItemView>(m_dlg, MainWindowIds::kResultList); }
    QLineEdit& Folder1() { return *Control<QLineEdit>(m_dlg, MainWindowIds::kFolder1); }

    // Returns after the run has ended, so callers read the status and the list straight away.
    void DetectIn(const QString& strFolder)
    {
        SetFolder1(m_dlg, strFolder);
        RunDetect(m_dlg);
    }

    // The order of declaration matters: the window is built from the dialogs and the event, so
    // both must come before it. They are also destroyed after it.
    CScriptedDialogs m_dialogs;
    CNamedEvent m_event;
    CPairwickDlg m_dlg;
    CFixtureTree m_tree;
};

TEST_F(MainWindowTest, DetectListsOneTaggedLinePerGroupAndEnablesRemove)
{
    WriteDuplicates(m_tree);
    // With no results yet there is nothing to remove, so the button starts out disabled.
    EXPECT_FALSE(Control<QPushButton>(m_dlg, MainWindowIds::kRemoveLine)->isEnabled());

    DetectIn(m_tree.Root());

    EXPECT_TRUE(m_dialogs.messages.empty());
    EXPECT_EQ(StatusText(m_dlg), kCompleted);
    EXPECT_TRUE(Control<QPushButton>(m_dlg, MainWindowIds::kRemoveLine)->isEnabled());

    const std::vector<TaggedLine> lines = LinesOf(ResultList());
    ASSERT_EQ(lines.size(), 2u);
    // A set of sets: neither the order of the lines nor the order within a group can fail the
    // comparison.
    std::set<std::set<QString>> groups;
    for (const TaggedLine& line : lines) {
        // The tag, not the row, leads to the group.
        const CEntryList<FileEntry>* pGroup = m_dlg.RunState().FindGroupForTag(line.nTag);
        ASSERT_NE(pGroup, nullptr) << line.strText.toStdString();
        // The line shows the size of the group and the name of its first entry, for example
        // "重複ファイル数 3：a.txt" if a.txt comes first. The name is taken from the group because the
        // test does not fix which entry that is.
        EXPECT_EQ(line.strText, QStringLiteral("重複ファイル数 %1：%2").arg(pGroup->GetCount()).arg(pGroup->GetAt(0)->pszName));
        groups.insert(MembersOf(m_dlg.RunState().m_groups.Folders(), *pGroup));
    }
    const std::set<std::set<QString>> expected = {
        {"a.txt", "b.txt", "sub/c.txt"},
        {"d.bin", "sub/deeper/e.bin"},
    };
    EXPECT_EQ(groups, expected);
}

// Folders nested to paths of over 10,000 bytes, names of 255 bytes of
// Japanese text: the window finds the same groups as anywhere else.
TEST_F(MainWindowTest, DeepFoldersAndLongNamesAreSearchedLikeAnyOther)
{
    CTempTree tree;
    const DeepTree deep = MakeDeepTree(tree);
    // The run starts at "top", so the paths it reports are relative to that folder and lack the
    // prefix.
    DetectIn(QString::fromStdString(tree.Path("top").str()));
    EXPECT_TRUE(m_dialogs.messages.empty());
    std::set<std::set<QString>> groups;
    for (const TaggedLine& line : LinesOf(ResultList())) {
        const CEntryList<FileEntry>* pGroup = m_dlg.RunState().FindGroupForTag(line.nTag);
        ASSERT_NE(pGroup, nullptr);
        std::set<QString> members;
        // Puts "top/" back, since the expected groups name their files from the root of the tree.
        // Without it no path would match.
        for (const QString& strMember : MembersOf(m_dlg.RunState().m_groups.Folders(), *pGroup))
            members.insert(QStringLiteral("top/") + strMember);
        groups.insert(members);
    }
    std::set<std::set<QString>> expected;
    for (const auto& group : deep.groups) {
        std::set<QString> members;
        for (const std::string& strMember : group)
            members.insert(QString::fromStdString(strMember));
        expected.insert(members);
    }
    EXPECT_EQ(groups, expected);
}

TEST_F(MainWindowTest, RemovingALineKeepsTheOtherLinesOnTheirGroups)
{
    WriteDuplicates(m_tree);
    // A third group makes a middle line possible: removing it leaves one line before the gap and
    // one that moves up from row 2 to row 1.
    m_tree.Write(QStringLiteral("g1.dat"), "third group");
    m_tree.Write(QStringLiteral("sub/g2.dat"), "third group");
    DetectIn(m_tree.Root());
    ASSERT_EQ(LinesOf(ResultList()).size(), 3u);

    SelectRow(ResultList(), 1);
    Click(m_dlg, MainWindowIds::kRemoveLine);

    const std::vector<TaggedLine> remaining = LinesOf(ResultList());
    ASSERT_EQ(remaining.size(), 2u);
    for (int nRow = 0; nRow < 2; ++nRow) {
        // What the tag finds is the expectation; the detail window opened from the same row must
        // agree with it in count and in members.
        const CEntryList<FileEntry>* pGroup = m_dlg.RunState().FindGroupForTag(remaining[nRow].nTag);
        ASSERT_NE(pGroup, nullptr);
        // Must exist before the double click to see the window it opens. A new one per row keeps
        // the count at one.
        CDetailWatcher watcher;
        DoubleClickRow(ResultList(), nRow);
        ASSERT_EQ(watcher.seen.size(), 1u);
        // The comma belongs to the pattern: without it a count of 2 would also match a caption
        // that says 20.
        EXPECT_TRUE(watcher.seen[0].strCaption.contains(QStringLiteral("重複ファイル数 %1,").arg(pGroup->GetCount())));
        std::set<QString> shown;
        for (const TaggedLine& line : watcher.seen[0].lines)
            shown.insert(line.strText);
        EXPECT_EQ(shown, MembersOf(m_dlg.RunState().m_groups.Folders(), *pGroup));
    }
    // The files themselves are untouched.
    EXPECT_TRUE(QFile::exists(m_tree.PathOf(QStringLiteral("g1.dat"))));
}

// The line goes and nothing is selected after it: a second click warns
// instead of taking the next line too.
TEST_F(MainWindowTest, RemovingALineLeavesNothingSelected)
{
    WriteDuplicates(m_tree);
    DetectIn(m_tree.Root());
    ASSERT_EQ(LinesOf(ResultList()).size(), 2u);

    SelectRow(ResultList(), 0);
    Click(m_dlg, MainWindowIds::kRemoveLine);
    EXPECT_TRUE(ResultList().selectionModel()->selectedIndexes().isEmpty());
    Click(m_dlg, MainWindowIds::kRemoveLine);

    EXPECT_EQ(LinesOf(ResultList()).size(), 1u);
    // One message for two clicks: the first removed its line silently, the second found no
    // selection and warned.
    ASSERT_EQ(m_dialogs.messages.size(), 1u);
    EXPECT_EQ(m_dialogs.messages[0].strCaption, QStringLiteral("アイテムの削除"));
}

TEST_F(MainWindowTest, RemoveWithNothingSelectedWarnsAndKeepsTheLines)
{
    WriteDuplicates(m_tree);
    DetectIn(m_tree.Root());
    // Cleared by hand, so the test does not depend on whether a run leaves a line selected.
    ResultList().clearSelection();

    Click(m_dlg, MainWindowIds::kRemoveLine);

    ASSERT_EQ(m_dialogs.messages.size(), 1u);
    EXPECT_EQ(m_dialogs.messages[0].strText,
              QStringLiteral("上のリストから、削除したいアイテムを選択してからクリックしてください。"));
    EXPECT_EQ(m_dialogs.messages[0].strCaption, QStringLiteral("アイテムの削除"));
    EXPECT_EQ(m_dialogs.messages[0].icon, MessageIcon::Warning);
    EXPECT_EQ(LinesOf(ResultList()).size(), 2u);
}

TEST_F(MainWindowTest, AMissingFolder2RefusesTheRunAndKeepsThePreviousLines)
{
    WriteDuplicates(m_tree);
    DetectIn(m_tree.Root());
    const std::vector<TaggedLine> before = LinesOf(ResultList());

    // Folder 1 still names a good folder, so the refusal can come only from folder 2.
    Control<QLineEdit>(m_dlg, MainWindowIds::kFolder2)->setText(m_tree.PathOf(QStringLiteral("missing")));
    RunDetect(m_dlg);

    ASSERT_EQ(m_dialogs.messages.size(), 1u);
    EXPECT_EQ(m_dialogs.messages[0].strText, QStringLiteral("フォルダ２に正しいパスを指定してください。"));
    EXPECT_EQ(m_dialogs.messages[0].strCaption, QStringLiteral("フォルダ２が存在しません"));
    EXPECT_EQ(m_dialogs.messages[0].icon, MessageIcon::Warning);
    EXPECT_EQ(LinesOf(ResultList()), before);
    // Still the status of the first run: the refused one must not touch it.
    EXPECT_EQ(StatusText(m_dlg), kCompleted);
}

TEST_F(MainWindowTest, DroppedFileFillsFolder1AndDetectSaysItIsNoFolder)
{
    const QString strFile = m_tree.Write(QStringLiteral("plain.txt"), "text");

    // The drop takes a file's path as it is. Whether it is a folder is decided when detection
    // starts.
    DropPaths(m_dlg, {strFile});
    EXPECT_EQ(Folder1().text(), strFile);
    RunDetect(m_dlg);

    ASSERT_EQ(m_dialogs.messages.size(), 1u);
    EXPECT_EQ(m_dialogs.messages[0].strText, QStringLiteral("フォルダ１にはフォルダを指定してください。"));
    EXPECT_EQ(m_dialogs.messages[0].strCaption, QStringLiteral("フォルダ１がフォルダではありません"));
}

TEST_F(MainWindowTest, DroppingTwoFoldersWarnsAndChangesNothing)
{
    // The path need not exist, because no run is started here. It only has to survive the drop.
    Folder1().setText(QStringLiteral("/kept"));

    // Both are real folders, so it is their number that is refused, not their kind.
    DropPaths(m_dlg, {m_tree.MakeFolder(QStringLiteral("one")), m_tree.MakeFolder(QStringLiteral("two"))});

    EXPECT_EQ(Folder1().text(), QStringLiteral("/kept"));
    ASSERT_EQ(m_dialogs.messages.size(), 1u);
    EXPECT_EQ(m_dialogs.messages[0].strText,
              QStringLiteral("２つ以上のファイルがドロップされました。\n\n一度に検査できるのは１フォルダのみです。"));
    EXPECT_EQ(m_dialogs.messages[0].strCaption, QStringLiteral("検索フォルダのドロップ"));
    EXPECT_EQ(m_dialogs.messages[0].icon, MessageIcon::Warning);
}

TEST_F(MainWindowTest, FolderDroppedOnTheFolderFieldReachesTheWindow)
{
    const QString strFolder = m_tree.MakeFolder(QStringLiteral("dropped"));
    // Dropped on the field itself, not on the window around it. QLineEdit handles drops of its own
    // accord, so the field must be shown to end up with the plain path.
    DropPaths(Folder1(), {strFolder});
    EXPECT_EQ(Folder1().text(), strFolder);
}

// A name in another encoding than UTF-8 cannot be shown as it is, but the
// run and the desktop opener must still get its exact bytes.
TEST_F(MainWindowTest, DroppedFolderIsSearchedAndOpenedByItsExactBytes)
{
    // The byte 0xE9 on its own at the end of a name is not valid UTF-8. The folder is therefore
    // made with mkdir from raw bytes, as a QString could not carry the name unchanged.
    const QByteArray folder = QFile::encodeName(m_tree.Root()) + "/caf\xe9";
    ASSERT_EQ(mkdir(folder.constData(), 0700), 0);
    // Two files with the same four bytes, enough for one group and so one line.
    for (const char* pszName : {"/one", "/two"}) {
        const int nFd = open((folder + pszName).constData(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(nFd, 0);
        ASSERT_EQ(write(nFd, "same", 4), 4);
        close(nFd);
    }
    // Builds the URL from bytes without passing through a QString path. The slashes stay and the
    // odd byte is escaped, so "/caf\xe9" becomes "/caf%E9".
    const auto fileUrl = [](const QByteArray& path) { return QUrl::fromEncoded("file://" + path.toPercentEncoding("/")); };

    DropUrls(m_dlg, {fileUrl(folder)});
    RunDetect(m_dlg);

    EXPECT_TRUE(m_dialogs.messages.empty());
    ASSERT_EQ(LinesOf(ResultList()).size(), 1u);
    // Recorder and watcher must both be in place before the line is double-clicked. The callback
    // then works inside the detail window that opens and double-clicks the file there.
    CUrlRecorder urls;
    CDetailWatcher watcher([](CDupDetailDlg& detail) {
        QListView& list = *Control<QListView>(detail, DetailWindowIds::kFileList);
        DoubleClickRow(list, RowWithText(list, QStringLiteral("one")));
    });
    DoubleClickRow(ResultList(), 0);
    EXPECT_EQ(urls.opened, std::vector<QUrl>{fileUrl(folder + "/one")});
}

TEST_F(MainWindowTest, PickerFillsTheFolderFieldAndCancelLeavesIt)
{
    m_dialogs.strPickedFolder = QStringLiteral("/picked/folder");
    Click(m_dlg, MainWindowIds::kPickFolder1);
    EXPECT_EQ(Folder1().text(), QStringLiteral("/picked/folder"));
    EXPECT_EQ(m_dialogs.pickerTitles, QStringList{QStringLiteral("フォルダを選択して下さい")});

    // An empty path is how the scripted picker reports that the user cancelled.
    m_dialogs.strPickedFolder.clear();
    Click(m_dlg, MainWindowIds::kPickFolder1);
    EXPECT_EQ(Folder1().text(), QStringLiteral("/picked/folder"));
}

// At the folder the field names when it is one, otherwise at home.
TEST_F(MainWindowTest, PickerOpensAtTheFolderInTheField)
{
    const QString strFolder = m_tree.MakeFolder(QStringLiteral("写真"));
    const QString strFile = m_tree.Write(QStringLiteral("plain.txt"), "text");
    const QString strHome = QDir::homePath();
    const struct
    {
        QString strField;
        QString strStart;
    } cases[] = {
        {strFolder, strFolder},
        {QString(), strHome},
        {strFile, strHome},
        {m_tree.PathOf(QStringLiteral("missing")), strHome},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.strField.toStdString());
        // Each case expects exactly one start folder, so those of the cases before it must go.
        m_dialogs.pickerStartFolders.clear();
        Folder1().setText(c.strField);
        Click(m_dlg, MainWindowIds::kPickFolder1);
        EXPECT_EQ(m_dialogs.pickerStartFolders, QStringList{c.strStart});
    }
}

TEST_F(MainWindowTest, EnterInTheFolderFieldRunsDetectAndTheCloseButtonCloses)
{
    WriteDuplicates(m_tree);
    SetFolder1(m_dlg, m_tree.Root());
    Folder1().setFocus();

    // The key starts the run without the RunDetect helper, so the test has to wait for the end
    // itself.
    QTest::keyClick(&Folder1(), Qt::Key_Return);
    EXPECT_TRUE(WaitForRunEnd(m_dlg));
    EXPECT_EQ(StatusText(m_dlg), kCompleted);
    // Return in the field must start the run without also closing the window.
    EXPECT_TRUE(m_dlg.isVisible());

    // With results on screen, no question.
    Click(m_dlg, MainWindowIds::kClose);
    EXPECT_FALSE(m_dlg.isVisible());
    EXPECT_TRUE(m_dialogs.questions.empty());
}

// After a stopped walk the lines are the walk's, tagged by position, while
// the group table still holds the run before: no line may open a group.
TEST_F(MainWindowTest, LinesOfAStoppedWalkOpenNothing)
{
    WriteDuplicates(m_tree);
    // A completed run fills the group table first. Without it the walk's tags would have no old
    // group to hit by mistake.
    DetectIn(m_tree.Root());
    ASSERT_EQ(StatusText(m_dlg), kCompleted);

    {
        // Raised once the walk has begun (it counts what it finds), and long
        // before it can end.
        CSlowCalls slow(sys::Call::Stat, std::chrono::milliseconds(50));
        // Set up before the run, because RunDetect comes back only when the run is over. The
        // status is checked as well as IsRunning, so the event waits until the walk shows its
        // count.
        CWhen raise([&] { return m_dlg.IsRunning() && StatusText(m_dlg).startsWith(QStringLiteral("検索中 ")); },
                    [&] { m_event.Raise(); });
        RunDetect(m_dlg);
        // Without this check a run that ended by itself could be taken for a stopped one.
        ASSERT_TRUE(raise.HasFired());
    }
    ASSERT_EQ(m_dialogs.messages.size(), 1u);
    EXPECT_EQ(m_dialogs.messages[0].strText, QStringLiteral("中止イベントを検出しました。"));
    // The walk's lines are on screen: the last run's end no longer stands.
    EXPECT_EQ(StatusText(m_dlg), QStringLiteral("調査中止"));

    const std::vector<TaggedLine> lines = LinesOf(ResultList());
    // An empty list would let the loop below pass without a single double click.
    ASSERT_FALSE(lines.empty());
    CDetailWatcher watcher;
    for (int nRow = 0; nRow < static_cast<int>(lines.size()); ++nRow)
        DoubleClickRow(ResultList(), nRow);
    EXPECT_TRUE(watcher.seen.empty());
}

// A stopped run never looks finished: the status says it stopped, the box
// says why, and the window takes the next run as usual. A read failing
// part-way stops nothing: it is one file's fault, named after the run.
TEST_F(MainWindowTest, ARunStoppedByLackOfMemorySaysSoAndAReadErrorOnlyNamesTheFile)
{
    // Equal in size and content, so the files have to be read to be told apart or grouped. They
    // must also be long enough for a third read to happen.
    const QByteArray big(200'000, 'b');
    m_tree.Write(QStringLiteral("big1"), big);
    m_tree.Write(QStringLiteral("sub/big2"), big);
    // The fault returns the errno a call is to fail with, or 0 to let it through. It may also
    // throw.
    struct Case
    {
        const char* pszName;
        std::function<int(sys::Call)> fault;
        QString strCaption;
    };
    // Counts reads alone, since && skips the increment for other calls. Reads one and two pass,
    // the third fails with EIO, and from the fourth on they pass again.
    int nReads = 0;
    const Case cases[] = {
        {"a read fails part-way", [&](sys::Call call) { return call == sys::Call::Read && ++nReads == 3 ? EIO : 0; },
         QStringLiteral("調べられなかった項目")},
        {"memory runs out", [&](sys::Call call) -> int {
             // Thrown from inside the read, in the middle of the run's work, to act as an
             // allocation that fails there.
             if (call == sys::Call::Read)
                 throw std::bad_alloc();
             return 0;
         },
         QStringLiteral("メモリ不足")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        m_dialogs.messages.clear();
        {
            // The fault lasts for this run only and is gone before the checks.
            sys::CFaultScope fault([&](sys::Call call, const char*) { return c.fault(call); });
            DetectIn(m_tree.Root());
        }
        ASSERT_EQ(m_dialogs.messages.size(), 1u);
        EXPECT_EQ(m_dialogs.messages[0].strCaption, c.strCaption);
        // The caption tells the cases apart: lack of memory stops the run with an error icon, a
        // failed read leaves it completed with a warning.
        const bool bStopped = c.strCaption == QStringLiteral("メモリ不足");
        EXPECT_EQ(m_dialogs.messages[0].icon, bStopped ? MessageIcon::Error : MessageIcon::Warning);
        EXPECT_EQ(StatusText(m_dlg), bStopped ? QStringLiteral("調査中止") : kCompleted);
        EXPECT_FALSE(m_dlg.IsRunning());
        EXPECT_TRUE(m_dlg.isVisible());
    }

    m_dialogs.messages.clear();
    // The field still names the tree, so the same window runs again without faults. The pair big1
    // and sub/big2 now gives its one line.
    RunDetect(m_dlg);
    EXPECT_TRUE(m_dialogs.messages.empty());
    EXPECT_EQ(StatusText(m_dlg), kCompleted);
    EXPECT_EQ(LinesOf(ResultList()).size(), 1u);
}

// Entries the run could not open are left out of the groups and named in
// one box after the run, with how many there were.
TEST_F(MainWindowTest, AfterARunThatSkippedEntriesOneBoxNamesThem)
{
    WriteDuplicates(m_tree);
    // Names run from closed00.txt to closed11.txt, padded to two digits. They share the contents
    // of a.txt, so any that was not skipped would join that group.
    for (int i = 0; i < 12; ++i)
        m_tree.Write(QStringLiteral("closed%1.txt").arg(i, 2, 10, QLatin1Char('0')), "same contents");
    {
        // Fails the opening of any path that contains "closed" with EACCES and lets all other
        // calls through.
        sys::CFaultScope fault([](sys::Call call, const char* pszName) {
            return call == sys::Call::Open && std::strstr(pszName, "closed") ? EACCES : 0;
        });
        DetectIn(m_tree.Root());
    }
    EXPECT_EQ(StatusText(m_dlg), kCompleted);
    EXPECT_EQ(LinesOf(ResultList()).size(), 2u) << "the rest is grouped";
    ASSERT_EQ(m_dialogs.messages.size(), 1u);
    const QString strText = m_dialogs.messages[0].strText;
    EXPECT_EQ(m_dialogs.messages[0].strCaption, QStringLiteral("調べられなかった項目"));
    EXPECT_EQ(m_dialogs.messages[0].icon, MessageIcon::Warning);
    EXPECT_TRUE(strText.startsWith(QStringLiteral("調べられなかった項目が 12 件あります。\n\n"))) << strText.toStdString();
    // The system's reason in the window's own words, whatever the locale.
    EXPECT_EQ(strText.count(QStringLiteral(": アクセスが許可されていません")), 10)
        << "the first ten are named";
    // Twelve were skipped and ten are named, which leaves two for the closing line.
    EXPECT_TRUE(strText.endsWith(QStringLiteral("\nほか 2 件"))) << strText.toStdString();
    // Checks for the full path without a number, as the test does not fix which ten are named.
    EXPECT_TRUE(strText.contains(m_tree.PathOf(QStringLiteral("closed")))) << strText.toStdString();
    // All of them, one a line, in the details the user can open and copy.
    const QStringList details = m_dialogs.messages[0].strDetails.split(QLatin1Char('\n'));
    // Twelve parts also means no line break at the end, which would add an empty thirteenth.
    ASSERT_EQ(details.size(), 12) << m_dialogs.messages[0].strDetails.toStdString();
    for (int i = 0; i < 12; ++i)
        EXPECT_TRUE(details.contains(m_tree.PathOf(QStringLiteral("closed%1.txt").arg(i, 2, 10, QLatin1Char('0')))
                                     + QStringLiteral(": アクセスが許可されていません")))
            << i;

    m_dialogs.messages.clear();
    // The tree is the same, but the closed files can now be opened.
    DetectIn(m_tree.Root());
    EXPECT_TRUE(m_dialogs.messages.empty()) << "a run that looked at everything says nothing";
}

} // namespace
