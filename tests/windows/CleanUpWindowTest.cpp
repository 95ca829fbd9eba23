// The result list as a clean-up works it: the figures beside each group,
// sorting by them, the totals under the list, the rules of "自動選択" that
// choose copies in every group, the group window showing and changing its
// group's choice, and both windows growing with their lists.

#include "CDupDetailDlg.h"
#include "CFixtureTree.h"
#include "CNamedEvent.h"
#include "CPairwickDlg.h"
#include "CScriptedDialogs.h"
#include "ControlIds.h"
#include "DataSizeText.h"
#include "WindowDriving.h"

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

namespace {

const QString kCompleted = QStringLiteral("調査完了");

// The values are the list's column numbers, used both for model cells and for header sections. The
// sorting shortcuts count from one, so Ctrl+4 belongs to kChosenColumn (3).
enum Column { kLineColumn = 0, kFileSizeColumn = 1, kCopiesBytesColumn = 2, kChosenColumn = 3 };

// Sets access and modification time alike to nAge seconds after the epoch, so a larger nAge means
// a newer file: 600 is newer than 100. A failed assertion leaves only this helper; the calling
// test goes on.
void SetAge(const QString& strPath, time_t nAge)
{
    const timespec times[2] = {{nAge, 0}, {nAge, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, strPath.toLocal8Bit().constData(), times, 0), 0) << strPath.toStdString();
}

class CleanUpWindowTest : public ::testing::Test
{
protected:
    CleanUpWindowTest() : m_event(kCancelEventName), m_dlg(m_event, m_dialogs)
    {
        m_dlg.show();
        QApplication::setActiveWindow(&m_dlg);
        // Key presses and shortcuts need an active window. A constructor cannot use the ASSERT
        // macros, which return, so a failure is noted and the test still runs.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&m_dlg));
    }

    QTreeView& ResultList() { return *Control<QTreeView>(m_dlg, MainWindowIds::kResultList); }
    QString Summary() { return Control<QLabel>(m_dlg, MainWindowIds::kSummary)->text(); }

    // A library (folder 1) and an import folder (folder 2), with known ages:
    //   library/a.dat (300), library/old/a.dat (100), imp/a.dat (200)
    //   library/b.bin (500), imp/b.bin (600), imp/deep/folder/b.bin (400)
    // and imp/c.txt, which the library does not have.
    void WriteLibraryAndImport()
    {
        // The two contents differ in size and bytes, so a run over both folders finds two groups
        // of three. The ages are picked so that the oldest, the newest and the first copy of a
        // group are three different files.
        const struct
        {
            const char* pszPath;
            QByteArray content;
            time_t nAge;
        } files[] = {
            {"library/a.dat", QByteArray(1000, 'a'), 300},   {"library/old/a.dat", QByteArray(1000, 'a'), 100},
            {"imp/a.dat", QByteArray(1000, 'a'), 200},       {"library/b.bin", QByteArray(3000, 'b'), 500},
            {"imp/b.bin", QByteArray(3000, 'b'), 600},       {"imp/deep/folder/b.bin", QByteArray(3000, 'b'), 400},
            {"imp/c.txt", QByteArray("import alone"), 700},
        };
        // The age is set after the file is written, since writing would set the modification time
        // to the present again.
        for (const auto& file : files)
            SetAge(m_tree.Write(QString::fromUtf8(file.pszPath), file.content), file.nAge);
    }

    // Runs a detection with library as folder 1 and imp as folder 2, subfolders of folder 2
    // included; without them imp/deep/folder/b.bin would be missing from its group. A failed
    // assertion ends only this helper, so tests that need the groups check for them as well.
    void DetectInTwoFolders()
    {
        SetFolder1(m_dlg, m_tree.PathOf(QStringLiteral("library")));
        Control<QLineEdit>(m_dlg, MainWindowIds::kFolder2)->setText(m_tree.PathOf(QStringLiteral("imp")));
        Control<QCheckBox>(m_dlg, MainWindowIds::kIncludeSubfolders2)->setChecked(true);
        RunDetect(m_dlg);
        ASSERT_EQ(StatusText(m_dlg), kCompleted);
    }

    // Picks the rule from the menu of "自動選択", with clicks.
    void ChooseRule(const char* pszRule)
    {
        EXPECT_TRUE(ChooseFromButtonMenu(m_dlg, MainWindowIds::kAutoSelect, QString::fromUtf8(pszRule))) << pszRule;
    }

    // Every chosen copy as "library/..." or "imp/...", sorted.
    std::vector<QString> ChosenPaths()
    {
        // Choices are kept as positions within each group. Each position is turned back into its
        // file entry, and the folder table supplies the side and the path below that side's
        // folder.
        const CRunState& state = m_dlg.RunState();
        const CFolderTable& folders = state.m_groups.Folders();
        std::vector<QString> paths;
        for (int g = 0; g < state.m_nGroupCount; ++g)
            for (const int nPosition : m_dlg.CopyChoices().Of(g)) {
                const FileEntry& member = *state.m_groups.Find(g)->GetAt(nPosition);
                paths.push_back(QString::fromUtf8(folders.SideOf(member) == 1 ? "library/" : "imp/")
                                + QString::fromUtf8(folders.RelativePathOf(member).c_str()));
            }
        // Sorted so that the expected lists do not depend on the order of the groups or of the
        // files in them.
        std::sort(paths.begin(), paths.end());
        return paths;
    }

    // The shown text of a cell; a cell without text and a row outside the model both give an empty
    // string.
    QString Cell(int nRow, int nColumn) { return ResultList().model()->index(nRow, nColumn).data().toString(); }

    std::vector<QString> Column(int nColumn)
    {
        std::vector<QString> cells;
        for (int nRow = 0; nRow < ResultList().model()->rowCount(); ++nRow)
            cells.push_back(Cell(nRow, nColumn));
        return cells;
    }

    // Clicks the middle of a column's header as a user would. The section's position is taken
    // relative to the viewport, so it still fits when the header is scrolled sideways.
    void ClickHeader(int nColumn)
    {
        QHeaderView& header = *ResultList().header();
        const QPoint at(header.sectionViewportPosition(nColumn) + header.sectionSize(nColumn) / 2, header.height() / 2);
        QTest::mouseClick(header.viewport(), Qt::LeftButton, {}, at);
    }

    // The window is built with the dialogs and the event, so both stand before it: members are
    // made in this order and destroyed in reverse, which keeps the two alive as long as the
    // window.
    CScriptedDialogs m_dialogs;
    CNamedEvent m_event;
    CPairwickDlg m_dlg;
    CFixtureTree m_tree;
};

// Runs the rules one after another on the same window and the same result. As each expected list
// is exact, a case also shows that a rule replaces the choice left by the one before instead of
// adding to it.
TEST_F(CleanUpWindowTest, EveryRuleChoosesItsCopiesInEveryGroupAndNeverAWholeGroup)
{
    WriteLibraryAndImport();
    DetectInTwoFolders();
    ASSERT_EQ(m_dlg.RunState().m_nGroupCount, 2);

    // For example, the ages of the a.dat files are 300, 100 and 200. Keeping the oldest spares
    // library/old/a.dat (100) and chooses the other two; keeping the newest spares library/a.dat
    // (300). With the b.bin files at 500, 600 and 400, the oldest is imp/deep/folder/b.bin and the
    // newest imp/b.bin.
    const struct
    {
        const char* pszRule;
        const char* pszPickedFolder; // below the tree
        std::vector<QString> chosen;
    } cases[] = {
        {"各グループで最初のファイルを残す", "", {"imp/a.dat", "imp/b.bin", "imp/deep/folder/b.bin", "library/old/a.dat"}},
        {"各グループで最も古いファイルを残す", "", {"imp/a.dat", "imp/b.bin", "library/a.dat", "library/b.bin"}},
        {"各グループで最も新しいファイルを残す", "", {"imp/a.dat", "imp/deep/folder/b.bin", "library/b.bin", "library/old/a.dat"}},
        {"各グループでパスが最も短いファイルを残す", "", {"imp/deep/folder/b.bin", "library/a.dat", "library/b.bin", "library/old/a.dat"}},
        {"フォルダ２のコピーをすべて選択", "", {"imp/a.dat", "imp/b.bin", "imp/deep/folder/b.bin"}},
        {"指定したフォルダ内のファイルを選択...", "library/old", {"library/old/a.dat"}},
        // Every member of both groups lies under the tree: each keeps its first.
        {"指定したフォルダ内のファイルを選択...", "", {"imp/a.dat", "imp/b.bin", "imp/deep/folder/b.bin", "library/old/a.dat"}},
        {"選択を解除", "", {}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.pszRule);
        // Set before the rule is picked, because the scripted folder picker returns it at once.
        // Rules that ask for no folder leave it unused.
        m_dialogs.strPickedFolder = m_tree.PathOf(QString::fromUtf8(test.pszPickedFolder));
        ChooseRule(test.pszRule);
        EXPECT_EQ(ChosenPaths(), test.chosen) << test.pszPickedFolder;

        // Adds up the column of chosen copies over all lines. The line that is no group has an
        // empty cell, which converts to 0 and leaves the sum alone.
        uint64_t nChosenShown = 0;
        for (const QString& strCell : Column(kChosenColumn))
            nChosenShown += strCell.toULongLong();
        EXPECT_EQ(nChosenShown, test.chosen.size());
        // Checks both directions: with copies chosen the summary must name their number, and with
        // none it must not contain the phrase at all, not even with a 0.
        EXPECT_EQ(Summary().contains(QStringLiteral("選択 %1 ファイル").arg(test.chosen.size())), !test.chosen.empty())
            << Summary().toStdString();
    }
    // The line of the files only in folder 2 is no group: its cells stay empty.
    const int nOnlyIn2 = RowWithText(ResultList(), QStringLiteral("フォルダ２だけのファイル 1 件"));
    // Must stop the test here: a negative row would give empty cells too, and the loop below would
    // pass without having looked at the line.
    ASSERT_GE(nOnlyIn2, 0);
    for (int nColumn : {kFileSizeColumn, kCopiesBytesColumn, kChosenColumn})
        EXPECT_EQ(Cell(nOnlyIn2, nColumn), QString()) << nColumn;
}

// Follows the button and the rule through three states: no run yet, a run over folder 1 alone, and
// a run over both folders. After the second the button works and the rule is in the menu but
// disabled.
TEST_F(CleanUpWindowTest, FolderTwosRuleIsOfferedAfterTwoFolderRunsOnly)
{
    // Finds the rule by its text, anew on each call, so no pointer to a menu entry is kept from
    // one run to the next. Gives null when the menu has no such entry.
    auto folder2Rule = [&] {
        for (QAction* pAction : Control<QPushButton>(m_dlg, MainWindowIds::kAutoSelect)->menu()->actions())
            if (pAction->text() == QStringLiteral("フォルダ２のコピーをすべて選択"))
                return pAction;
        return static_cast<QAction*>(nullptr);
    };
    EXPECT_FALSE(Control<QPushButton>(m_dlg, MainWindowIds::kAutoSelect)->isEnabled());
    WriteLibraryAndImport();
    SetFolder1(m_dlg, m_tree.PathOf(QStringLiteral("library")));
    RunDetect(m_dlg);
    EXPECT_TRUE(Control<QPushButton>(m_dlg, MainWindowIds::kAutoSelect)->isEnabled());
    ASSERT_NE(folder2Rule(), nullptr);
    EXPECT_FALSE(folder2Rule()->isEnabled());
    DetectInTwoFolders();
    EXPECT_TRUE(folder2Rule()->isEnabled());
}

// From the keyboard: Alt+A opens the rules, the arrows and Enter pick one.
TEST_F(CleanUpWindowTest, TheRulesAreReachedFromTheKeyboard)
{
    WriteLibraryAndImport();
    DetectInTwoFolders();
    ResultList().setFocus();
    // Set up before Alt+A is sent, so that the pick is ready whenever the menu opens. Down marks
    // the first rule and Enter takes it.
    CWhen pick([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }, [] {
        QWidget* pMenu = QApplication::activePopupWidget();
        QTest::keyClick(pMenu, Qt::Key_Down);
        QTest::keyClick(pMenu, Qt::Key_Return);
    });
    QTest::keyClick(&m_dlg, Qt::Key_A, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pick.HasFired(); }, 5000));
    // Two groups of three files with one kept in each leave 2 x 2 = 4 chosen copies.
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_dlg.CopyChoices().FileCount() == 4; }, 2000));
    EXPECT_EQ(ChosenPaths(), (std::vector<QString>{"imp/a.dat", "imp/b.bin", "imp/deep/folder/b.bin", "library/old/a.dat"}));
}

// Groups of 2, 3 and 4 files of different sizes: the totals under the list
// add up what the lines show, chosen copies included.
TEST_F(CleanUpWindowTest, TheTotalsAreTheSumsOverTheGroups)
{
    // The files are all filled with the same letter, so only their sizes tell the groups apart.
    const struct
    {
        int nFiles;
        int nSize;
    } groups[] = {{2, 5000}, {3, 700}, {4, 2'000'000}};
    for (const auto& group : groups)
        for (int i = 0; i < group.nFiles; ++i)
            m_tree.Write(QStringLiteral("g%1/copy%2").arg(group.nSize).arg(i), QByteArray(group.nSize, 'x'));
    SetFolder1(m_dlg, m_tree.Root());
    RunDetect(m_dlg);
    ASSERT_EQ(StatusText(m_dlg), kCompleted);

    // One file of each group has to stay, so a group counts its size times the copies beyond one:
    // 5000 x 1 + 700 x 2 + 2000000 x 3 = 6006400 bytes, over 2 + 3 + 4 = 9 files.
    uint64_t nReclaimable = 0;
    for (const auto& group : groups)
        nReclaimable += uint64_t(group.nSize) * (group.nFiles - 1);
    EXPECT_EQ(Summary(), QStringLiteral("3 グループ　9 ファイル　削減できる容量 %1").arg(DataSizeText(nReclaimable)));
    for (int nRow = 0; nRow < 3; ++nRow) {
        // The first cell carries a tag under Qt::UserRole that leads back to the group. Looking
        // the group up by it lets the check hold whatever order the lines are in.
        const CEntryList<FileEntry>& group = *m_dlg.RunState().FindGroupForTag(ResultList().model()->index(nRow, 0).data(Qt::UserRole).toUInt());
        const uint64_t nSize = group.GetAt(0)->nSize;
        EXPECT_EQ(Cell(nRow, kFileSizeColumn), DataSizeText(nSize));
        EXPECT_EQ(Cell(nRow, kCopiesBytesColumn), DataSizeText(nSize * uint64_t(group.GetCount() - 1)));
        EXPECT_EQ(Cell(nRow, kChosenColumn), QStringLiteral("0"));
    }

    ChooseRule("各グループで最初のファイルを残す");
    EXPECT_EQ(Column(kChosenColumn).size(), 3u);
    // arg() fills in both places marked %1. The two sizes are equal because keeping the first file
    // chooses exactly the copies that count as reclaimable: 1 + 2 + 3 = 6 files.
    EXPECT_EQ(Summary(), QStringLiteral("3 グループ　9 ファイル　削減できる容量 %1　選択 6 ファイル（%1）")
                             .arg(DataSizeText(nReclaimable)));
    // A line taken off the list takes its group out of the choice.
    const CEntryList<FileEntry>& removed = *m_dlg.RunState().FindGroupForTag(ResultList().model()->index(0, 0).data(Qt::UserRole).toUInt());
    // Worked out before the line is removed, while its group can still be looked up. If the group
    // of 4 is on top, 3 of the 6 chosen copies go with it and 3 are left.
    const size_t nLeft = 6 - size_t(removed.GetCount() - 1);
    SelectRow(ResultList(), 0);
    QTest::mouseClick(Control<QPushButton>(m_dlg, MainWindowIds::kRemoveLine), Qt::LeftButton);
    EXPECT_EQ(m_dlg.CopyChoices().FileCount(), nLeft);
    EXPECT_TRUE(Summary().contains(QStringLiteral("選択 %1 ファイル").arg(nLeft))) << Summary().toStdString();
}

// Sorts by each column with the mouse and again with the keyboard. The groups are made so that
// size, bytes in copies and number of copies each give a different order, and a sort by the wrong
// column cannot pass.
TEST_F(CleanUpWindowTest, EachHeaderSortsByItsColumnAndTheFirstGivesTheOwnOrderBack)
{
    // Sizes and counts in different orders: 2 x 9000, 4 x 100, 3 x 5000.
    const struct
    {
        const char* pszName;
        int nFiles;
        int nSize;
    } groups[] = {{"b", 2, 9000}, {"c", 4, 100}, {"a", 3, 5000}};
    for (const auto& group : groups)
        for (int i = 0; i < group.nFiles; ++i)
            m_tree.Write(QStringLiteral("%1%2").arg(QString::fromUtf8(group.pszName)).arg(i), QByteArray(group.nSize, group.pszName[0]));
    SetFolder1(m_dlg, m_tree.Root());
    RunDetect(m_dlg);
    // Taken before any sorting, text and tags together, as the order that the first column has to
    // bring back.
    const std::vector<TaggedLine> ownOrder = LinesOf(ResultList());
    ASSERT_EQ(ownOrder.size(), 3u);
    SelectRow(ResultList(), 0);
    const QString strSelected = ownOrder[0].strText;

    // Names the lines by the file size of their group, which is enough as the three sizes differ.
    auto shownSizes = [&] {
        std::vector<int> sizes;
        for (const TaggedLine& line : LinesOf(ResultList()))
            sizes.push_back(int(m_dlg.RunState().FindGroupForTag(line.nTag)->GetAt(0)->nSize));
        return sizes;
    };
    // The first click shows the largest first; the second turns it round.
    ClickHeader(kFileSizeColumn);
    EXPECT_EQ(shownSizes(), (std::vector<int>{9000, 5000, 100}));
    ClickHeader(kFileSizeColumn);
    EXPECT_EQ(shownSizes(), (std::vector<int>{100, 5000, 9000}));
    // Copies beyond one: 9000, 300, 10000.
    ClickHeader(kCopiesBytesColumn);
    // Changing to another column starts with the largest again, though the column before was last
    // sorted upwards: 2 x 5000 = 10000, then 1 x 9000, then 3 x 100 = 300.
    EXPECT_EQ(shownSizes(), (std::vector<int>{5000, 9000, 100}));
    // The selection stays on its line.
    EXPECT_EQ(LinesOf(ResultList())[size_t(ResultList().currentIndex().row())].strText, strSelected);

    // From the keyboard: Ctrl+4 on the list sorts by the chosen copies
    // (1, 3, 2 after "keep the first"), Ctrl+2 by size, Ctrl+1 gives the
    // own order back.
    ChooseRule("各グループで最初のファイルを残す");
    // Shortcuts work in the active window only.
    QApplication::setActiveWindow(&m_dlg);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m_dlg));
    ResultList().setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ResultList().hasFocus(); }));
    // The file sizes run upwards here, but the counts run downwards: the group of 100-byte files
    // has 3 chosen copies, that of 5000 has 2 and that of 9000 has 1.
    QTest::keyClick(&ResultList(), Qt::Key_4, Qt::ControlModifier);
    EXPECT_EQ(shownSizes(), (std::vector<int>{100, 5000, 9000}));
    QTest::keyClick(&ResultList(), Qt::Key_2, Qt::ControlModifier);
    EXPECT_EQ(shownSizes(), (std::vector<int>{9000, 5000, 100}));
    QTest::keyClick(&ResultList(), Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(LinesOf(ResultList()), ownOrder);

    ClickHeader(kChosenColumn);
    EXPECT_EQ(shownSizes(), (std::vector<int>{100, 5000, 9000}));
    ClickHeader(kLineColumn);
    EXPECT_EQ(LinesOf(ResultList()), ownOrder);
    // The own order is no sorting by a column, so the header must not go on showing an arrow.
    EXPECT_FALSE(ResultList().header()->isSortIndicatorShown());
}

// The group's window opens with the chosen copies selected; a ctrl-click
// there takes one out of the choice, which the list and the totals then show.
TEST_F(CleanUpWindowTest, TheGroupWindowShowsAndChangesItsGroupsChoice)
{
    // Equal contents make a single group, so its index is 0 and its line is row 0.
    for (const char* pszName : {"one.txt", "two.txt", "three.txt"})
        m_tree.Write(QString::fromUtf8(pszName), "the same");
    SetFolder1(m_dlg, m_tree.Root());
    RunDetect(m_dlg);
    ChooseRule("各グループで最初のファイルを残す");
    ASSERT_EQ(m_dlg.CopyChoices().Of(0), (std::vector<int>{1, 2}));

    std::vector<int> shownSelected;
    // The watcher has to exist before the double-click that opens the window. Its function works
    // on the open window; what it gathers is compared after DoubleClickRow has returned.
    CDetailWatcher watcher([&](CDupDetailDlg& detail) {
        QListView& list = *Control<QListView>(detail, DetailWindowIds::kFileList);
        // Each line's Qt::UserRole holds the file's position in its group, the same numbers the
        // choice is made of. They are sorted because a selection promises no order.
        for (const QModelIndex& index : list.selectionModel()->selectedIndexes())
            shownSelected.push_back(int(index.data(Qt::UserRole).toUInt()));
        std::sort(shownSelected.begin(), shownSelected.end());
        // The line is found by its position in the group, not by its row, as the window may list
        // files in another order. A ctrl-click on a selected line deselects it and leaves the
        // rest, so {1, 2} becomes {2}.
        for (int nRow = 0; nRow < list.model()->rowCount(); ++nRow)
            if (list.model()->index(nRow, 0).data(Qt::UserRole).toUInt() == 1)
                QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::ControlModifier,
                                  list.visualRect(list.model()->index(nRow, 0)).center());
    });
    DoubleClickRow(ResultList(), 0);
    ASSERT_EQ(watcher.seen.size(), 1u);
    EXPECT_EQ(shownSelected, (std::vector<int>{1, 2}));
    EXPECT_EQ(m_dlg.CopyChoices().Of(0), (std::vector<int>{2}));
    EXPECT_EQ(Cell(0, kChosenColumn), QStringLiteral("1"));
    EXPECT_TRUE(Summary().contains(QStringLiteral("選択 1 ファイル"))) << Summary().toStdString();
}

// A selection of every file is no choice a rule could make: the first stays.
TEST_F(CleanUpWindowTest, SelectingEveryFileInTheGroupWindowKeepsTheFirstOutOfTheChoice)
{
    for (const char* pszName : {"one.txt", "two.txt"})
        m_tree.Write(QString::fromUtf8(pszName), "the same");
    SetFolder1(m_dlg, m_tree.Root());
    RunDetect(m_dlg);
    CDetailWatcher watcher([&](CDupDetailDlg& detail) {
        QListView& list = *Control<QListView>(detail, DetailWindowIds::kFileList);
        // Both lines are selected in the window, yet only position 1 arrives in the choice below:
        // position 0 is held back so that one file of the group stays.
        QTest::keyClick(&list, Qt::Key_A, Qt::ControlModifier);
        EXPECT_EQ(list.selectionModel()->selectedIndexes().size(), 2);
    });
    DoubleClickRow(ResultList(), 0);
    EXPECT_EQ(m_dlg.CopyChoices().Of(0), (std::vector<int>{1}));
}

// Compares each control's place before and after a resize. The lists take up all the growth, and
// the other controls keep their size or their distance to an edge of the window.
TEST_F(CleanUpWindowTest, BothWindowsGrowAndTheirListsWithThem)
{
    QWidget& list = ResultList();
    QWidget& close = *Control<QWidget>(m_dlg, MainWindowIds::kClose);
    QWidget& summary = *Control<QWidget>(m_dlg, MainWindowIds::kSummary);
    QWidget& detect = *Control<QWidget>(m_dlg, MainWindowIds::kDetect);
    // Noted before the first resize. They are relative to the parent, so moving the window itself
    // does not change them.
    const QRect rcList = list.geometry(), rcClose = close.geometry(), rcSummary = summary.geometry(),
                rcDetect = detect.geometry();
    m_dlg.resize(m_dlg.size() + QSize(300, 200));
    // Waits because the new layout may arrive only with later events; the exact places are
    // compared once the list has its new width.
    EXPECT_TRUE(QTest::qWaitFor([&] { return list.width() == rcList.width() + 300; }, 2000));
    // The upper left corner stays and the lower right one moves, so the list grows by the full 300
    // x 200.
    EXPECT_EQ(list.geometry(), rcList.adjusted(0, 0, 300, 200));
    EXPECT_EQ(close.geometry(), rcClose.translated(300, 200));
    // The summary moves down by 200 with the bottom edge and becomes 300 wider, but keeps its
    // height.
    EXPECT_EQ(summary.geometry(), rcSummary.adjusted(0, 200, 300, 200));
    EXPECT_EQ(detect.geometry(), rcDetect);
    // Back to the first size, everything is where the template put it.
    m_dlg.resize(m_dlg.minimumSize());
    EXPECT_TRUE(QTest::qWaitFor([&] { return list.geometry() == rcList; }, 2000));
    EXPECT_EQ(close.geometry(), rcClose);

    // The group window needs no detection: it is built straight from a group of one entry, which
    // is enough to look at the layout.
    CFolderTable folders("/");
    CEntryList<FileEntry> group;
    group.AddTail(FileEntry{"one", 1, CFolderTable::kRoot, FileEntry::File});
    CDupDetailDlg detail(group, folders, m_dialogs);
    detail.show();
    QWidget& files = *Control<QWidget>(detail, DetailWindowIds::kFileList);
    QWidget& closeDetail = *Control<QWidget>(detail, DetailWindowIds::kClose);
    QWidget& move = *Control<QWidget>(detail, DetailWindowIds::kMoveToTrash);
    const QRect rcFiles = files.geometry(), rcCloseDetail = closeDetail.geometry(), rcMove = move.geometry();
    detail.resize(detail.size() + QSize(100, 150));
    EXPECT_TRUE(QTest::qWaitFor([&] { return files.height() == rcFiles.height() + 150; }, 2000));
    EXPECT_EQ(files.geometry(), rcFiles.adjusted(0, 0, 100, 150));
    EXPECT_EQ(closeDetail.geometry(), rcCloseDetail.translated(100, 150));
    // This button follows the bottom edge only and keeps its distance to the left, unlike the
    // close button, which follows the corner.
    EXPECT_EQ(move.geometry(), rcMove.translated(0, 150));
}

} // namespace

namespace {

// At the window's first size a group's line of a common name shows whole
// beside the figures; a longer one keeps its start and end.
TEST_F(CleanUpWindowTest, AGroupsLineShowsWholeAtTheFirstSize)
{
    // Ten files of the same name and content in ten folders, which gives one group and a two-digit
    // count in its line.
    for (int i = 0; i < 10; ++i)
        m_tree.Write(QStringLiteral("doc%1/copyright").arg(i), "the same licence");
    SetFolder1(m_dlg, m_tree.Root());
    RunDetect(m_dlg);
    const QString strLine = QStringLiteral("重複ファイル数 10：copyright");
    ASSERT_EQ(RowWithText(ResultList(), strLine), 0);
    // Takes two average characters off the column's width, as room for the margins around the
    // text, before comparing it with the width of the whole line.
    const int nTextRoom = ResultList().header()->sectionSize(kLineColumn) - 2 * ResultList().fontMetrics().averageCharWidth();
    EXPECT_GE(nTextRoom, ResultList().fontMetrics().horizontalAdvance(strLine));
    EXPECT_EQ(ResultList().textElideMode(), Qt::ElideMiddle);
}

} // namespace
