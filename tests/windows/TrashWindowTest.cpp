/*
 * Drives the main window and a group's detail window over a small tree of real files, moves chosen
 * copies to a trash, and checks the disk, the lines in both windows and the dialogs shown. The
 * fixture points XDG_DATA_HOME at a temporary folder and runs a detection before the test body
 * starts. A test then opens the group of three, and its callback works the detail window while
 * that is open, copying what later checks need into locals. Questions and messages go to a
 * scripted object that answers and records them.
 */
#include "CDupDetailDlg.h"
#include "CFixtureTree.h"
#include "CNamedEvent.h"
#include "CPairwickDlg.h"
#include "CRunState.h"
#include "CScriptedDialogs.h"
#include "ControlIds.h"
#include "SystemCalls.h"
#include "TestRecords.h"
#include "WindowDriving.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace {

const QString kCaption = QStringLiteral("ゴミ箱へ移動");
const QByteArray kContent = "twelve bytes";

// A file that cannot be opened gives a marker, so a failed comparison is readable and is not
// confused with an empty file.
QByteArray ReadWhole(const QString& strPath)
{
    QFile file(strPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Clicks the lines with these texts, the first plainly and the others with
// Ctrl held, as a person picks several lines.
void ClickLines(QAbstractItemView& list, const QStringList& texts)
{
    bool bFirst = true;
    for (const QString& strText : texts) {
        const int nRow = RowWithText(list, strText);
        ASSERT_GE(nRow, 0) << strText.toStdString();
        const QModelIndex index = list.model()->index(nRow, 0);
        // visualRect is in viewport coordinates, so the row has to be scrolled into view first or
        // the click would land outside the viewport.
        list.scrollTo(index);
        QTest::mouseClick(list.viewport(), Qt::LeftButton, bFirst ? Qt::NoModifier : Qt::ControlModifier,
                          list.visualRect(index).center());
        bFirst = false;
    }
}

QStringList TextsOf(const std::vector<TaggedLine>& lines)
{
    QStringList texts;
    for (const TaggedLine& line : lines)
        texts << line.strText;
    return texts;
}

// A run over a group of three equal files and a pair of other ones, with a
// trash of the test's own.
class TrashWindowTest : public ::testing::Test
{
protected:
    // Members are initialised in declaration order, so the old value is read before the body
    // overwrites the variable, and m_event and m_dialogs exist before the window that is given
    // them.
    TrashWindowTest() : m_strOldDataHome(qgetenv("XDG_DATA_HOME")), m_event(kCancelEventName), m_dlg(m_event, m_dialogs)
    {
        // Set before any move, so that trashed files land under m_dataHome and not in the trash of
        // whoever runs the tests.
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dataHome.path()));
        for (const char* pszPath : {"a.txt", "b.txt", "x/c.txt"})
            m_tree.Write(QString::fromUtf8(pszPath), kContent);
        m_tree.Write(QStringLiteral("p.dat"), "another pair");
        m_tree.Write(QStringLiteral("q.dat"), "another pair");
        SetFolder1(m_dlg, m_tree.Root());
        m_dlg.show();
        RunDetect(m_dlg);
        m_linesBefore = ResultLines();
    }
    ~TrashWindowTest() override { qputenv("XDG_DATA_HOME", m_strOldDataHome); }

    QAbstractItemView& ResultList() { return *Control<QAbstractItemView>(m_dlg, MainWindowIds::kResultList); }
    std::vector<TaggedLine> ResultLines() { return LinesOf(ResultList()); }

    // Opens the group of three and works its window.
    void OpenGroupOfThree(const std::function<void(CDupDetailDlg&)>& inspect)
    {
        // The digit in the prefix tells the groups apart, since the .dat pair's line starts with
        // 2. Without a match the row stays -1 and nothing is clicked.
        int nRow = -1;
        const std::vector<TaggedLine> lines = ResultLines();
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].strText.startsWith(QStringLiteral("重複ファイル数 3：")))
                nRow = static_cast<int>(i);
        ASSERT_GE(nRow, 0);
        CDetailWatcher watcher(inspect);
        DoubleClickRow(ResultList(), nRow);
        // inspect has run by the time the double click returns. A failed assertion leaves just
        // this helper, so the caller still goes on to its own checks.
        ASSERT_EQ(watcher.seen.size(), 1u);
    }

    void MoveLines(CDupDetailDlg& detail, const QStringList& texts)
    {
        ClickLines(*Control<QListView>(detail, DetailWindowIds::kFileList), texts);
        Click(detail, DetailWindowIds::kMoveToTrash);
    }

    QString Trashed(const QString& strName) const { return m_dataHome.filePath(QStringLiteral("Trash/files/") + strName); }
    // Sorted by name, hidden files included. A Trash/files folder that does not exist gives an
    // empty list, so this also serves tests where no trash was made.
    QStringList InTrash() const
    {
        return QDir(m_dataHome.filePath(QStringLiteral("Trash/files"))).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    bool HasInfo(const QString& strName) const
    {
        return QFile::exists(m_dataHome.filePath(QStringLiteral("Trash/info/") + strName + QStringLiteral(".trashinfo")));
    }

    QByteArray m_strOldDataHome;
    QTemporaryDir m_dataHome;
    CScriptedDialogs m_dialogs;
    CNamedEvent m_event;
    CPairwickDlg m_dlg;
    CFixtureTree m_tree;
    std::vector<TaggedLine> m_linesBefore;
};

TEST_F(TrashWindowTest, ChosenCopiesGoToTheTrashAfterTheConfirmationAndLeaveTheGroup)
{
    QStringList linesAfter;
    QString strCaptionAfter;
    OpenGroupOfThree([&](CDupDetailDlg& detail) {
        // Clicked in reverse of the list order; the question is still expected to name b.txt
        // first, then x/c.txt.
        MoveLines(detail, {QStringLiteral("x/c.txt"), QStringLiteral("b.txt")});
        linesAfter = TextsOf(LinesOf(*Control<QListView>(detail, DetailWindowIds::kFileList)));
        strCaptionAfter = detail.windowTitle();
    });

    ASSERT_EQ(m_dialogs.questions.size(), 1u);
    EXPECT_EQ(m_dialogs.questions[0].strText, QStringLiteral("2 個のファイルをゴミ箱へ移動します。よろしいですか？\n\n")
                                                  + m_tree.PathOf(QStringLiteral("b.txt")) + u'\n'
                                                  + m_tree.PathOf(QStringLiteral("x/c.txt")));
    EXPECT_EQ(m_dialogs.questions[0].strCaption, kCaption);
    EXPECT_TRUE(m_dialogs.messages.empty());

    EXPECT_EQ(linesAfter, QStringList{QStringLiteral("a.txt")});
    // One member of the three is left, so the count is 1; the size is that of one file, not a
    // total.
    EXPECT_EQ(strCaptionAfter, QStringLiteral("重複ファイルの確認（重複ファイル数 1, サイズ 12 バイト）"));
    EXPECT_EQ(InTrash(), (QStringList{QStringLiteral("b.txt"), QStringLiteral("c.txt")}));
    EXPECT_TRUE(HasInfo(QStringLiteral("b.txt")));
    EXPECT_TRUE(HasInfo(QStringLiteral("c.txt")));
    EXPECT_EQ(ReadWhole(Trashed(QStringLiteral("c.txt"))), kContent);
    EXPECT_EQ(ReadWhole(m_tree.PathOf(QStringLiteral("a.txt"))), kContent);
    EXPECT_FALSE(QFile::exists(m_tree.PathOf(QStringLiteral("b.txt"))));

    // A group left with one member loses its line; the other group keeps its own.
    std::vector<TaggedLine> expected;
    for (const TaggedLine& line : m_linesBefore)
        if (!line.strText.startsWith(QStringLiteral("重複ファイル数 3：")))
            expected.push_back(line);
    EXPECT_EQ(ResultLines(), expected);
}

TEST_F(TrashWindowTest, TheGroupLineShowsTheNewCountAndStillOpensItsGroup)
{
    OpenGroupOfThree([&](CDupDetailDlg& detail) { MoveLines(detail, {QStringLiteral("b.txt")}); });

    int nRow = -1;
    const std::vector<TaggedLine> lines = ResultLines();
    ASSERT_EQ(lines.size(), m_linesBefore.size());
    // Both lines now start with a count of 2; the .txt ending separates this group from p.dat and
    // q.dat.
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].strText.startsWith(QStringLiteral("重複ファイル数 2：")) && lines[i].strText.endsWith(QStringLiteral(".txt")))
            nRow = static_cast<int>(i);
    ASSERT_GE(nRow, 0);
    CDetailWatcher watcher;
    DoubleClickRow(ResultList(), nRow);
    ASSERT_EQ(watcher.seen.size(), 1u);
    EXPECT_EQ(TextsOf(watcher.seen[0].lines), (QStringList{QStringLiteral("a.txt"), QStringLiteral("x/c.txt")}));
}

TEST_F(TrashWindowTest, NothingMovesWhenEveryLineIsChosenOrTheConfirmationIsCancelled)
{
    OpenGroupOfThree([&](CDupDetailDlg& detail) {
        QListView& list = *Control<QListView>(detail, DetailWindowIds::kFileList);
        list.setFocus();
        // With all three lines chosen the move is refused by a message and no question is asked,
        // as one copy has to stay.
        QTest::keyClick(&list, Qt::Key_A, Qt::ControlModifier);
        Click(detail, DetailWindowIds::kMoveToTrash);
        // From here the confirmation is answered with cancel. The plain click in MoveLines first
        // undoes the select-all, leaving one line, so this attempt gets as far as the question.
        m_dialogs.bAnswerOk = false;
        MoveLines(detail, {QStringLiteral("b.txt")});
        EXPECT_EQ(LinesOf(list).size(), 3u);
    });

    ASSERT_EQ(m_dialogs.messages.size(), 1u);
    EXPECT_EQ(m_dialogs.messages[0].strText,
              QStringLiteral("すべてのファイルを移動することはできません。\n少なくとも１つは残してください。"));
    EXPECT_EQ(m_dialogs.messages[0].strCaption, kCaption);
    EXPECT_EQ(m_dialogs.questions.size(), 1u); // only for the one line
    EXPECT_TRUE(InTrash().isEmpty());
    for (const char* pszPath : {"a.txt", "b.txt", "x/c.txt"})
        EXPECT_EQ(ReadWhole(m_tree.PathOf(QString::fromUtf8(pszPath))), kContent) << pszPath;
    EXPECT_EQ(ResultLines(), m_linesBefore);
}

// A chosen file that no longer holds the group's bytes, or is no longer the
// file the run listed, stays on disk but is no copy any more: it leaves the
// group, in its window and in the main list, and the message says why.
TEST_F(TrashWindowTest, AFileChangedSinceTheRunStaysOnDiskLeavesTheGroupAndIsNamedWithWhy)
{
    // The first case writes 12 bytes again, so the size gives nothing away and the contents have
    // to be compared; the second writes 13 against the 12 the run recorded, and the reason given
    // is a different one.
    const struct
    {
        const char* pszCase;
        std::function<void()> change;
        QString strReason;
    } cases[] = {
        {"other bytes", [&] { m_tree.Write(QStringLiteral("x/c.txt"), "twelve BYTES"); },
         QStringLiteral("残すファイル %1 と内容が一致しません")},
        {"other size", [&] { m_tree.Write(QStringLiteral("x/c.txt"), "thirteen byte"); },
         QStringLiteral("検出した後に変更されたか、なくなっています")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        m_dialogs.messages.clear();
        m_dialogs.questions.clear();
        // The case before took x/c.txt out of its group, so its bytes are put back and a new run
        // rebuilds the group of three.
        if (&c != &cases[0]) {
            m_tree.Write(QStringLiteral("x/c.txt"), kContent);
            RunDetect(m_dlg);
        }
        QStringList linesAfter;
        OpenGroupOfThree([&](CDupDetailDlg& detail) {
            c.change();
            MoveLines(detail, {QStringLiteral("x/c.txt")});
            linesAfter = TextsOf(LinesOf(*Control<QListView>(detail, DetailWindowIds::kFileList)));
        });

        ASSERT_EQ(m_dialogs.messages.size(), 1u);
        // The file kept is the group's first, a.txt or b.txt as the walk met them.
        QStringList expected;
        // Either kept file is accepted, so two messages are built. The two-argument arg fills %1
        // and %2 in one pass, which keeps a percent sign in a path from being taken for a
        // placeholder.
        for (const char* pszKept : {"a.txt", "b.txt"})
            expected << QStringLiteral("1 個のファイルは移動しませんでした。\n\n%1: %2（グループから外しました）")
                            .arg(m_tree.PathOf(QStringLiteral("x/c.txt")),
                                 QString(c.strReason).replace(QStringLiteral("%1"), m_tree.PathOf(QString::fromUtf8(pszKept))));
        EXPECT_TRUE(expected.contains(m_dialogs.messages[0].strText)) << m_dialogs.messages[0].strText.toStdString();
        EXPECT_EQ(m_dialogs.messages[0].icon, MessageIcon::Warning);
        EXPECT_EQ(linesAfter, (QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt")}));
        EXPECT_TRUE(InTrash().isEmpty());
        EXPECT_TRUE(QFile::exists(m_tree.PathOf(QStringLiteral("x/c.txt"))));
        // The group's line counts the two that are left, and opens them.
        const QStringList texts = TextsOf(ResultLines());
        ASSERT_EQ(texts.size(), 2) << texts.join(u'|').toStdString();
        int nRow = -1;
        for (int i = 0; i < texts.size(); ++i)
            if (texts[i].startsWith(QStringLiteral("重複ファイル数 2：")) && texts[i].endsWith(QStringLiteral(".txt")))
                nRow = i;
        ASSERT_GE(nRow, 0) << texts.join(u'|').toStdString();
        CDetailWatcher watcher;
        DoubleClickRow(ResultList(), nRow);
        ASSERT_EQ(watcher.seen.size(), 1u);
        EXPECT_EQ(TextsOf(watcher.seen[0].lines), (QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt")}));
    }
}

TEST_F(TrashWindowTest, ATrashThatCannotBeMadeIsNamedWithTheSystemsReason)
{
    // A regular file where the data folder should be: no Trash folder can be created under it, and
    // the system says ENOTDIR. Written after the run, so it is in no group.
    const QString strDataHome = m_tree.Write(QStringLiteral("not-a-folder"), "a file");
    qputenv("XDG_DATA_HOME", QFile::encodeName(strDataHome));
    OpenGroupOfThree([&](CDupDetailDlg& detail) { MoveLines(detail, {QStringLiteral("b.txt")}); });

    ASSERT_EQ(m_dialogs.messages.size(), 1u);
    // Unlike the text for a changed file, this one has no note about leaving the group: b.txt is
    // still a copy, so the lines stay.
    EXPECT_EQ(m_dialogs.messages[0].strText,
              QStringLiteral("1 個のファイルは移動しませんでした。\n\n%1: ゴミ箱 %2/Trash へ移動できません: "
                             "パスの途中にフォルダではないものがあります")
                  .arg(m_tree.PathOf(QStringLiteral("b.txt")), strDataHome));
    EXPECT_EQ(ReadWhole(m_tree.PathOf(QStringLiteral("b.txt"))), kContent);
    EXPECT_EQ(ResultLines(), m_linesBefore);
}

// The list of files that have no copy (two folders) keeps them all.
TEST(TrashWindow, AListOfFilesWithoutCopiesOffersNoMove)
{
    CFolderTable folders("/");
    CEntryList<FileEntry> group;
    group.AddTail(MakeRecord(folders, "", "only-here.txt", 10));
    group.AddTail(MakeRecord(folders, "", "also-only-here.txt", 10));
    CScriptedDialogs dialogs;
    CDupDetailDlg detail(group, folders, dialogs);
    detail.show();
    // isVisible is false for a child of a hidden window, so this first check shows that the later
    // false comes from SetFilesHaveCopies.
    EXPECT_TRUE(Control<QPushButton>(detail, DetailWindowIds::kMoveToTrash)->isVisible());
    detail.SetFilesHaveCopies(false);
    EXPECT_FALSE(Control<QPushButton>(detail, DetailWindowIds::kMoveToTrash)->isVisible());
}

} // namespace

namespace {

// A move from the group's window takes the moved copies out of the group's
// choice; a chosen copy that could not be moved stays chosen, under its new
// position, and is shown selected again.
TEST_F(TrashWindowTest, AMoveLeavesTheChoiceOnTheChosenCopiesThatStayed)
{
    // Keeping the first file chooses the others: positions 1 and 2 in the group of three.
    ASSERT_TRUE(ChooseFromButtonMenu(m_dlg, MainWindowIds::kAutoSelect, QStringLiteral("各グループで最初のファイルを残す")));
    int nGroup = -1;
    for (int g = 0; g < m_dlg.RunState().m_nGroupCount; ++g)
        if (m_dlg.RunState().m_groups.Find(g)->GetCount() == 3)
            nGroup = g;
    ASSERT_GE(nGroup, 0);
    ASSERT_EQ(m_dlg.CopyChoices().Of(nGroup), (std::vector<int>{1, 2}));
    // The walk meets the root's files in the order the folder lists them.
    const CEntryList<FileEntry>& group = *m_dlg.RunState().m_groups.Find(nGroup);
    // Copied out now, because the move changes the group that these references and pointers lead
    // into.
    const std::string unreadable = group.GetAt(1)->pszName;
    const QString strUnreadable = QString::fromStdString(RelativePath(m_dlg.RunState().m_groups.Folders(), *group.GetAt(1)));
    const QString strMoved = QString::fromUtf8(group.GetAt(2)->pszName);

    // The second member cannot be read to the end: it is not moved and
    // stays in the group.
    const sys::CFaultScope fault([&](sys::Call call, const char* pszName) {
        // Returning EIO makes the read of that file fail; 0 lets a call go on. Installed after the
        // constructor's run, so detection was not affected.
        return call == sys::Call::Read && unreadable == pszName ? EIO : 0;
    });
    QStringList selectedAfter;
    OpenGroupOfThree([&](CDupDetailDlg& detail) {
        // No lines are clicked first: the window opens with the choice already selected, positions
        // 1 and 2, and the button acts on it.
        Click(detail, DetailWindowIds::kMoveToTrash);
        QListView& list = *Control<QListView>(detail, DetailWindowIds::kFileList);
        for (const QModelIndex& index : list.selectionModel()->selectedIndexes())
            selectedAfter << index.data().toString();
    });
    EXPECT_EQ(InTrash(), QStringList{strMoved});
    // The member at 2 went and the one at 1 failed, so nothing before it shifted and its position
    // is still 1.
    EXPECT_EQ(m_dlg.CopyChoices().Of(nGroup), (std::vector<int>{1}));
    EXPECT_EQ(selectedAfter, QStringList{strUnreadable});
}

} // namespace
