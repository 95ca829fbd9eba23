// The filter fields as a user works them: a minimum size with its unit and
// a list of excluded folders and names, typed and chosen with the keys.
// What they leave out is gone from the groups, the totals under the list
// add up the groups and say how much was left out, and a value that cannot
// be used is refused before any run, with the results on screen kept.

#include "CFixtureTree.h"
#include "CNamedEvent.h"
#include "CPairwickDlg.h"
#include "CScriptedDialogs.h"
#include "ControlIds.h"
#include "DetectionRun.h"
#include "SystemCalls.h"
#include "WindowDriving.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <set>

namespace {

const QString kCompleted = QStringLiteral("調査完了");

enum Unit { kBytes, kKB, kMB, kGB };

using Group = std::set<QString>;

// Groups of distinct sizes, so that each size bound takes away whole
// groups: 100 bytes, 600 bytes (one copy in photos/cache), 2048 bytes
// (*.tmp), 3000 bytes (one copy in node_modules), 50 bytes (only inside
// node_modules), plus a file of its own and two empty files, which are never
// grouped and never count as left out.
void WriteFilterTree(CFixtureTree& tree)
{
    tree.Write(QStringLiteral("tiny/a.txt"), QByteArray(100, 't'));
    tree.Write(QStringLiteral("tiny/b.txt"), QByteArray(100, 't'));
    tree.Write(QStringLiteral("photos/p.jpg"), QByteArray(600, 'p'));
    tree.Write(QStringLiteral("photos/cache/p.jpg"), QByteArray(600, 'p'));
    tree.Write(QStringLiteral("a.tmp"), QByteArray(2048, 'm'));
    tree.Write(QStringLiteral("keep/b.tmp"), QByteArray(2048, 'm'));
    tree.Write(QStringLiteral("big.bin"), QByteArray(3000, 'b'));
    tree.Write(QStringLiteral("sub/big.bin"), QByteArray(3000, 'b'));
    tree.Write(QStringLiteral("node_modules/big.bin"), QByteArray(3000, 'b'));
    tree.Write(QStringLiteral("node_modules/lib/x.js"), QByteArray(50, 'x'));
    tree.Write(QStringLiteral("node_modules/lib/y.js"), QByteArray(50, 'x'));
    tree.Write(QStringLiteral("single.dat"), QByteArray(5000, 'u'));
    tree.Write(QStringLiteral("empty1"), QByteArray());
    tree.Write(QStringLiteral("keep/empty2"), QByteArray());
}

const Group kTiny = {"tiny/a.txt", "tiny/b.txt"};
const Group kPhotos = {"photos/p.jpg", "photos/cache/p.jpg"};
const Group kTmp = {"a.tmp", "keep/b.tmp"};
const Group kBig = {"big.bin", "sub/big.bin", "node_modules/big.bin"};
const Group kBigOutsideNodeModules = {"big.bin", "sub/big.bin"};
const Group kScripts = {"node_modules/lib/x.js", "node_modules/lib/y.js"};

class FilterFieldsTest : public ::testing::Test
{
protected:
    FilterFieldsTest() : m_event(kCancelEventName), m_dlg(m_event, m_dialogs)
    {
        m_dlg.SetRunProcedure(
            [this](IRunHost& host, CCancelSignal& cancel, const RunRequest& request, CRunState& state) {
                ++m_nRuns;
                return RunDetection(host, cancel, request, state);
            });
        WriteFilterTree(m_tree);
        SetFolder1(m_dlg, m_tree.Root());
        m_dlg.show();
    }

    QAbstractItemView& ResultList() { return *Control<QAbstractItemView>(m_dlg, MainWindowIds::kResultList); }
    QLineEdit& MinSize() { return *Control<QLineEdit>(m_dlg, MainWindowIds::kMinSize); }
    QComboBox& Unit() { return *Control<QComboBox>(m_dlg, MainWindowIds::kMinSizeUnit); }
    QLineEdit& Exclude() { return *Control<QLineEdit>(m_dlg, MainWindowIds::kExclude); }
    QString SummaryText() { return Control<QLabel>(m_dlg, MainWindowIds::kSummary)->text(); }

    // Clicks into the field, selects what it holds and types over it; text
    // beyond ASCII arrives as an input method commits it.
    static void TypeInto(QLineEdit& field, const QString& strText)
    {
        QTest::mouseClick(&field, Qt::LeftButton);
        QTest::keyClick(&field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(&field, Qt::Key_Backspace);
        if (std::all_of(strText.begin(), strText.end(), [](QChar c) { return c.unicode() < 0x80; })) {
            QTest::keyClicks(&field, strText);
        } else {
            QInputMethodEvent typed;
            typed.setCommitString(strText);
            QApplication::sendEvent(&field, &typed);
        }
        ASSERT_EQ(field.text(), strText);
    }

    // Goes to the first unit with Home, then down the list.
    void ChooseUnit(int nUnit)
    {
        Unit().setFocus();
        QTest::keyClick(&Unit(), Qt::Key_Home);
        for (int i = 0; i < nUnit; ++i)
            QTest::keyClick(&Unit(), Qt::Key_Down);
        ASSERT_EQ(Unit().currentIndex(), nUnit);
    }

    void Fill(const QString& strMinSize, int nUnit, const QString& strExclude)
    {
        TypeInto(MinSize(), strMinSize);
        ChooseUnit(nUnit);
        TypeInto(Exclude(), strExclude);
    }

    // The groups of the lines on the list, by their members' paths below
    // the folder.
    std::set<Group> ShownGroups()
    {
        std::set<Group> groups;
        for (const TaggedLine& line : LinesOf(ResultList())) {
            const CEntryList<FileEntry>* pGroup = m_dlg.RunState().FindGroupForTag(line.nTag);
            EXPECT_NE(pGroup, nullptr) << line.strText.toStdString();
            if (!pGroup)
                continue;
            Group members;
            for (int i = 0; i < pGroup->GetCount(); ++i)
                members.insert(QString::fromStdString(m_dlg.RunState().m_groups.Folders().RelativePathOf(*pGroup->GetAt(i)).str()));
            groups.insert(members);
        }
        return groups;
    }

    // The totals' first part as the groups on the list add up.
    std::pair<int, int> CountedGroupsAndFiles()
    {
        const std::set<Group> groups = ShownGroups();
        int nFiles = 0;
        for (const Group& group : groups)
            nFiles += static_cast<int>(group.size());
        return {static_cast<int>(groups.size()), nFiles};
    }

    CScriptedDialogs m_dialogs;
    CNamedEvent m_event;
    std::atomic<int> m_nRuns{0};  // counted on the run's thread; outlives the window
    CPairwickDlg m_dlg;
    CFixtureTree m_tree;
};

TEST_F(FilterFieldsTest, WhatTheFieldsLeaveOutIsGoneFromTheGroupsAndCountedInTheTotals)
{
    const struct
    {
        const char* pszMinSize;
        int nUnit;
        const char* pszExclude;
        std::set<Group> groups;
        const char* pszSummary;
    } cases[] = {
        // Empty or blank fields: every group, and nothing said of exclusions.
        {"", kKB, "", {kTiny, kPhotos, kTmp, kBig, kScripts}, "5 グループ　11 ファイル　削減できる容量 8.6 KB"},
        {"  ", kKB, " ; ", {kTiny, kPhotos, kTmp, kBig, kScripts}, "5 グループ　11 ファイル　削減できる容量 8.6 KB"},
        // Sizes: six files below 1 KB; 2049 bytes takes the 2048-byte pair
        // too; 1 MB leaves out all twelve files that hold anything.
        {"1", kKB, "", {kTmp, kBig}, "2 グループ　5 ファイル　削減できる容量 7.9 KB　除外 6"},
        {"2048", kBytes, "", {kTmp, kBig}, "2 グループ　5 ファイル　削減できる容量 7.9 KB　除外 6"},
        {"２０４８", kBytes, "", {kTmp, kBig}, "2 グループ　5 ファイル　削減できる容量 7.9 KB　除外 6"},
        {"2049", kBytes, "", {kBig}, "1 グループ　3 ファイル　削減できる容量 5.9 KB　除外 8"},
        {"1", kMB, "", {}, "0 グループ　0 ファイル　削減できる容量 0 バイト　除外 12"},
        // A folder left out counts once, whatever it holds.
        {"", kKB, "node_modules; *.tmp", {kTiny, kPhotos, kBigOutsideNodeModules}, "3 グループ　6 ファイル　削減できる容量 3.6 KB　除外 3"},
        {"", kKB, "photos/cache", {kTiny, kTmp, kBig, kScripts}, "4 グループ　9 ファイル　削減できる容量 8.0 KB　除外 1"},
        {"1", kKB, "node_modules", {kTmp, kBigOutsideNodeModules}, "2 グループ　4 ファイル　削減できる容量 4.9 KB　除外 5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("size \"") + c.pszMinSize + "\" unit " + std::to_string(c.nUnit) + " exclude \"" +
                     c.pszExclude + "\"");
        m_dialogs.messages.clear();
        Fill(QString::fromUtf8(c.pszMinSize), c.nUnit, QString::fromUtf8(c.pszExclude));
        RunDetect(m_dlg);
        EXPECT_EQ(StatusText(m_dlg), kCompleted);
        EXPECT_TRUE(m_dialogs.messages.empty());
        EXPECT_EQ(ShownGroups(), c.groups);
        EXPECT_EQ(SummaryText(), QString::fromUtf8(c.pszSummary));
        const auto [nGroups, nFiles] = CountedGroupsAndFiles();
        EXPECT_TRUE(SummaryText().startsWith(QStringLiteral("%1 グループ　%2 ファイル　").arg(nGroups).arg(nFiles)));
    }
}

// Both folders are filtered alike, and the files only in folder 2 are
// those without a copy among what folder 1 keeps.
TEST_F(FilterFieldsTest, TwoFoldersAreFilteredAlike)
{
    CFixtureTree tree;
    tree.Write(QStringLiteral("library/keep.dat"), QByteArray(3000, 'k'));
    tree.Write(QStringLiteral("library/small.txt"), QByteArray(10, 's'));
    tree.Write(QStringLiteral("library/cache/lib.dat"), QByteArray(700, 'c'));
    tree.Write(QStringLiteral("import/keep.dat"), QByteArray(3000, 'k'));
    tree.Write(QStringLiteral("import/small.txt"), QByteArray(10, 's'));
    tree.Write(QStringLiteral("import/lib.dat"), QByteArray(700, 'c'));
    tree.Write(QStringLiteral("import/cache/keep.dat"), QByteArray(3000, 'k'));
    tree.Write(QStringLiteral("import/cache/new.dat"), QByteArray(500, 'n'));
    tree.Write(QStringLiteral("import/new.jpg"), QByteArray(4000, 'j'));
    tree.Write(QStringLiteral("import/tiny-new.txt"), QByteArray(20, 'z'));
    SetFolder1(m_dlg, tree.PathOf(QStringLiteral("library")));
    Control<QLineEdit>(m_dlg, MainWindowIds::kFolder2)->setText(tree.PathOf(QStringLiteral("import")));
    Control<QCheckBox>(m_dlg, MainWindowIds::kIncludeSubfolders2)->setChecked(true);

    const auto shownTexts = [&] {
        std::set<QString> texts;
        for (const TaggedLine& line : LinesOf(ResultList()))
            texts.insert(line.strText);
        return texts;
    };
    RunDetect(m_dlg);
    EXPECT_EQ(shownTexts(), (std::set<QString>{QStringLiteral("重複ファイル数 3：keep.dat"), QStringLiteral("重複ファイル数 2：small.txt"),
                                               QStringLiteral("重複ファイル数 2：lib.dat"),
                                               QStringLiteral("フォルダ２だけのファイル 3 件")}));

    // Left out: both cache folders, the small pair and the tiny new file.
    Fill(QStringLiteral("100"), kBytes, QStringLiteral("cache"));
    RunDetect(m_dlg);
    EXPECT_TRUE(m_dialogs.messages.empty());
    EXPECT_EQ(shownTexts(), (std::set<QString>{QStringLiteral("重複ファイル数 2：keep.dat"),
                                               QStringLiteral("フォルダ２だけのファイル 2 件")}));
    EXPECT_EQ(SummaryText(), QStringLiteral("1 グループ　2 ファイル　削減できる容量 2.9 KB　除外 5"));
}

// Were the excluded folder entered, opening it would fail and be reported
// as an entry that could not be looked at.
TEST_F(FilterFieldsTest, AnExcludedFolderIsNeverOpened)
{
    const sys::CFaultScope refuseNodeModules([](sys::Call call, const char* pszName) {
        return call == sys::Call::Open && std::strstr(pszName, "node_modules") ? EACCES : 0;
    });
    RunDetect(m_dlg);
    ASSERT_EQ(m_dialogs.messages.size(), 1u) << "without a pattern, the folder is opened, refused and reported";
    m_dialogs.messages.clear();

    TypeInto(Exclude(), QStringLiteral("node_modules"));
    RunDetect(m_dlg);
    EXPECT_TRUE(m_dialogs.messages.empty());
    EXPECT_EQ(StatusText(m_dlg), kCompleted);
    EXPECT_TRUE(SummaryText().endsWith(QStringLiteral("　除外 1")));
}

// The size or pattern is refused with a warning before anything starts;
// the last results, status and totals stay, and so does what was typed.
TEST_F(FilterFieldsTest, AValueThatCannotBeUsedIsRefusedBeforeAnyRun)
{
    RunDetect(m_dlg);
    ASSERT_EQ(m_nRuns.load(), 1);
    const std::vector<TaggedLine> lines = LinesOf(ResultList());
    const QString strStatus = StatusText(m_dlg);
    const QString strSummary = SummaryText();
    ASSERT_FALSE(strSummary.isEmpty());

    const QString strSizeRefused = QStringLiteral("最小サイズには 0 以上の整数を入力してください。");
    const struct
    {
        const char* pszMinSize;
        int nUnit;
        const char* pszExclude;
        QString strCaption;
        QString strText;
    } cases[] = {
        {"abc", kKB, "", QStringLiteral("最小サイズ"), strSizeRefused},
        {"-1", kBytes, "", QStringLiteral("最小サイズ"), strSizeRefused},
        {"1.5", kMB, "node_modules", QStringLiteral("最小サイズ"), strSizeRefused},
        {"99999999999", kGB, "", QStringLiteral("最小サイズ"), strSizeRefused},
        {"", kKB, "*.tmp; [abc", QStringLiteral("除外するフォルダ・ファイル"),
         QStringLiteral("除外するパターン「[abc」は使えません：「[」に対応する「]」がありません。")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("size \"") + c.pszMinSize + "\" exclude \"" + c.pszExclude + "\"");
        m_dialogs.messages.clear();
        Fill(QString::fromUtf8(c.pszMinSize), c.nUnit, QString::fromUtf8(c.pszExclude));
        Click(m_dlg, MainWindowIds::kDetect);
        EXPECT_FALSE(m_dlg.IsRunning());
        ASSERT_EQ(m_dialogs.messages.size(), 1u);
        EXPECT_EQ(m_dialogs.messages[0].strCaption, c.strCaption);
        EXPECT_EQ(m_dialogs.messages[0].strText, c.strText);
        EXPECT_EQ(m_dialogs.messages[0].icon, MessageIcon::Warning);
        EXPECT_EQ(m_dialogs.messages[0].pOwner, &m_dlg);
        // A run that had started would have ended by now.
        QTest::qWait(50);
        EXPECT_EQ(m_nRuns.load(), 1);
        EXPECT_EQ(LinesOf(ResultList()), lines);
        EXPECT_EQ(StatusText(m_dlg), strStatus);
        EXPECT_EQ(SummaryText(), strSummary);
        EXPECT_EQ(MinSize().text(), QString::fromUtf8(c.pszMinSize));
        EXPECT_EQ(Exclude().text(), QString::fromUtf8(c.pszExclude));
    }
}

// The totals belong to the results on screen: a run refused for its folder
// leaves both, and the next run that clears the list clears them too.
TEST_F(FilterFieldsTest, TheTotalsStayWithTheResultsOnScreen)
{
    TypeInto(Exclude(), QStringLiteral("node_modules"));
    RunDetect(m_dlg);
    const std::vector<TaggedLine> lines = LinesOf(ResultList());
    const QString strSummary = SummaryText();
    ASSERT_TRUE(strSummary.endsWith(QStringLiteral("　除外 1")));

    SetFolder1(m_dlg, m_tree.PathOf(QStringLiteral("missing")));
    RunDetect(m_dlg);
    ASSERT_EQ(m_dialogs.messages.size(), 1u);
    EXPECT_EQ(LinesOf(ResultList()), lines);
    EXPECT_EQ(SummaryText(), strSummary);

    m_dlg.SetRunProcedure([](IRunHost& host, CCancelSignal&, const RunRequest&, CRunState&) {
        host.ClearResultList();
        return RunOutcome::Cancelled;
    });
    RunDetect(m_dlg);
    EXPECT_TRUE(LinesOf(ResultList()).empty());
    EXPECT_EQ(SummaryText(), QString());
}

// Enter in a filter field detects with what the fields hold, or refuses.
TEST_F(FilterFieldsTest, EnterInAFieldDetectsWithItsValue)
{
    TypeInto(Exclude(), QStringLiteral("node_modules"));
    QTest::keyClick(&Exclude(), Qt::Key_Return);
    EXPECT_TRUE(WaitForRunEnd(m_dlg));
    EXPECT_EQ(m_nRuns.load(), 1);
    EXPECT_EQ(ShownGroups(), (std::set<Group>{kTiny, kPhotos, kTmp, kBigOutsideNodeModules}));
    EXPECT_TRUE(SummaryText().endsWith(QStringLiteral("　除外 1")));

    TypeInto(MinSize(), QStringLiteral("abc"));
    QTest::keyClick(&MinSize(), Qt::Key_Return);
    ASSERT_EQ(m_dialogs.messages.size(), 1u);
    EXPECT_EQ(m_dialogs.messages[0].strCaption, QStringLiteral("最小サイズ"));
    EXPECT_FALSE(m_dlg.IsRunning());
    EXPECT_EQ(m_nRuns.load(), 1);
}

// The labels' underlined letters lead to their fields.
TEST_F(FilterFieldsTest, AltWithTheLabelsLetterGoesToItsField)
{
    QApplication::setActiveWindow(&m_dlg);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m_dlg));
    QTest::keyClick(&m_dlg, Qt::Key_M, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return MinSize().hasFocus(); }, 2000));
    QTest::keyClick(&m_dlg, Qt::Key_E, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Exclude().hasFocus(); }, 2000));
}

// The program keeps no settings: a window opened after one whose fields
// were filled and used starts with them empty again.
TEST(FilterFieldsAtStart, StartEmptyEveryTime)
{
    CFixtureTree tree;
    WriteFilterTree(tree);
    CScriptedDialogs dialogs;
    CNamedEvent event(kCancelEventName);
    {
        CPairwickDlg first(event, dialogs);
        first.show();
        SetFolder1(first, tree.Root());
        QTest::keyClicks(Control<QLineEdit>(first, MainWindowIds::kMinSize), QStringLiteral("2"));
        QTest::keyClick(Control<QComboBox>(first, MainWindowIds::kMinSizeUnit), Qt::Key_Down);
        QTest::keyClicks(Control<QLineEdit>(first, MainWindowIds::kExclude), QStringLiteral("node_modules"));
        RunDetect(first);
        ASSERT_EQ(StatusText(first), kCompleted);
        first.close();
    }
    CPairwickDlg second(event, dialogs);
    second.show();
    EXPECT_EQ(Control<QLineEdit>(second, MainWindowIds::kMinSize)->text(), QString());
    QComboBox& unit = *Control<QComboBox>(second, MainWindowIds::kMinSizeUnit);
    QStringList units;
    for (int i = 0; i < unit.count(); ++i)
        units << unit.itemText(i);
    EXPECT_EQ(units, (QStringList{QStringLiteral("バイト"), QStringLiteral("KB"), QStringLiteral("MB"), QStringLiteral("GB")}));
    EXPECT_EQ(unit.currentText(), QStringLiteral("KB"));
    EXPECT_EQ(Control<QLineEdit>(second, MainWindowIds::kExclude)->text(), QString());
    EXPECT_EQ(Control<QLabel>(second, MainWindowIds::kSummary)->text(), QString());
    EXPECT_TRUE(dialogs.messages.empty());
}

} // namespace
