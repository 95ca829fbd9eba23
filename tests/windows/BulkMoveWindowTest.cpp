#include "CCopyChoices.h"
#include "CDupDetailDlg.h"
#include "CFixtureTree.h"
#include "CMoveChosenCommand.h"
#include "CNamedEvent.h"
#include "CPairwickDlg.h"
#include "CRunState.h"
#include "CScriptedDialogs.h"
#include "ControlIds.h"
#include "DisplayText.h"
#include "ProgramRun.h"
#include "WindowDriving.h"

#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

namespace {

const QString kCaption = QStringLiteral("ゴミ箱へ移動");

QByteArray ReadWhole(const QString& strPath)
{
    QFile file(strPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A run's groups as sets of full paths, and its files only in folder 2: what
// a fresh run over the same folders must give again.
struct ResultSets
{
    std::set<std::set<QString>> groups;
    std::set<QString> onlyIn2;
    bool operator==(const ResultSets&) const = default;
};

ResultSets SetsOf(const CRunState& state)
{
    ResultSets sets;
    const CFolderTable& folders = state.m_groups.Folders();
    for (int g = 0; g < state.m_nGroupCount; ++g) {
        const CEntryList<FileEntry>* pGroup = state.m_groups.Find(g);
        if (!pGroup || pGroup->GetCount() < 2)
            continue;
        std::set<QString> members;
        for (int i = 0; i < pGroup->GetCount(); ++i)
            members.insert(QString::fromStdString(folders.FullPathOf(*pGroup->GetAt(i)).str()));
        sets.groups.insert(members);
    }
    for (int i = 0; i < state.m_onlyIn2.GetCount(); ++i)
        sets.onlyIn2.insert(QString::fromStdString(folders.FullPathOf(*state.m_onlyIn2.GetAt(i)).str()));
    return sets;
}

// The window with a trash of the test's own.
class BulkMoveWindowTest : public ::testing::Test
{
protected:
    BulkMoveWindowTest() : m_strOldDataHome(qgetenv("XDG_DATA_HOME")), m_event(kCancelEventName), m_dlg(m_event, m_dialogs)
    {
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dataHome.path()));
        m_dlg.show();
    }
    ~BulkMoveWindowTest() override { qputenv("XDG_DATA_HOME", m_strOldDataHome); }

    QAbstractItemView& ResultList() { return *Control<QAbstractItemView>(m_dlg, MainWindowIds::kResultList); }
    QPushButton& MoveButton() { return *Control<QPushButton>(m_dlg, MainWindowIds::kMoveChosen); }

    void DetectIn(const QString& strFolder1, const QString& strFolder2 = QString())
    {
        SetFolder1(m_dlg, strFolder1);
        Control<QLineEdit>(m_dlg, MainWindowIds::kFolder2)->setText(strFolder2);
        Control<QCheckBox>(m_dlg, MainWindowIds::kIncludeSubfolders2)->setChecked(true);
        RunDetect(m_dlg);
    }

    // Chooses in every group the members the test names by their path below the tree.
    void Choose(const QStringList& relativePaths)
    {
        const CRunState& state = m_dlg.RunState();
        for (int g = 0; g < state.m_nGroupCount; ++g) {
            const CEntryList<FileEntry>* pGroup = state.m_groups.Find(g);
            std::vector<int> chosen;
            for (int i = 0; pGroup && i < pGroup->GetCount(); ++i) {
                const QString strPath = QString::fromStdString(state.m_groups.Folders().FullPathOf(*pGroup->GetAt(i)).str());
                if (relativePaths.contains(QDir(m_tree.Root()).relativeFilePath(strPath)))
                    chosen.push_back(i);
            }
            m_dlg.CopyChoices().Set(g, chosen);
        }
    }

    // Every member but the first of every group.
    void ChooseAllButFirst()
    {
        const CRunState& state = m_dlg.RunState();
        for (int g = 0; g < state.m_nGroupCount; ++g) {
            std::vector<int> chosen;
            for (int i = 1; i < state.m_groups.Find(g)->GetCount(); ++i)
                chosen.push_back(i);
            m_dlg.CopyChoices().Set(g, chosen);
        }
    }

    bool WaitForMoveEnd() { return QTest::qWaitFor([this] { return !m_dlg.IsMoving(); }, 60000); }

    QStringList InTrash() const
    {
        return QDir(m_dataHome.filePath(QStringLiteral("Trash/files"))).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    QByteArray m_strOldDataHome;
    QTemporaryDir m_dataHome;
    CScriptedDialogs m_dialogs;
    CNamedEvent m_event;
    CPairwickDlg m_dlg;
    CFixtureTree m_tree;
};

TEST_F(BulkMoveWindowTest, DeleteOnTheListMovesEveryChosenCopyAfterOneConfirmation)
{
    for (const char* pszPath : {"a.txt", "b.txt", "x/c.txt"})
        m_tree.Write(QString::fromUtf8(pszPath), "twelve bytes");
    m_tree.Write(QStringLiteral("p.dat"), QByteArray(2048, 'p'));
    m_tree.Write(QStringLiteral("q.dat"), QByteArray(2048, 'p'));
    m_tree.Write(QStringLiteral("r.dat"), "a pair left alone");
    m_tree.Write(QStringLiteral("s.dat"), "a pair left alone");
    DetectIn(m_tree.Root());
    EXPECT_FALSE(MoveButton().isEnabled());

    Choose({QStringLiteral("b.txt"), QStringLiteral("x/c.txt"), QStringLiteral("q.dat")});
    EXPECT_TRUE(MoveButton().isEnabled());
    ResultList().setFocus();
    QTest::keyClick(&ResultList(), Qt::Key_Delete);
    ASSERT_TRUE(WaitForMoveEnd());

    ASSERT_EQ(m_dialogs.questions.size(), 1u);
    const QString strQuestion = m_dialogs.questions[0].strText;
    EXPECT_TRUE(strQuestion.startsWith(QStringLiteral("3 個のファイル（2.0 KB）をゴミ箱へ移動します。よろしいですか？\n\n")))
        << strQuestion.toStdString();
    for (const char* pszPath : {"b.txt", "x/c.txt", "q.dat"})
        EXPECT_TRUE(strQuestion.contains(m_tree.PathOf(QString::fromUtf8(pszPath)))) << pszPath;
    EXPECT_EQ(m_dialogs.questions[0].strCaption, kCaption);
    EXPECT_TRUE(m_dialogs.messages.empty());

    EXPECT_EQ(InTrash(), (QStringList{QStringLiteral("b.txt"), QStringLiteral("c.txt"), QStringLiteral("q.dat")}));
    EXPECT_EQ(ReadWhole(m_tree.PathOf(QStringLiteral("a.txt"))), "twelve bytes");
    EXPECT_EQ(ReadWhole(m_tree.PathOf(QStringLiteral("p.dat"))), QByteArray(2048, 'p'));
    // Both groups that lost their copies lost their lines; the pair left alone keeps its own.
    const std::vector<TaggedLine> lines = LinesOf(ResultList());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].strText.startsWith(QStringLiteral("重複ファイル数 2：")));
    EXPECT_EQ(Control<QLabel>(m_dlg, MainWindowIds::kSummary)->text(),
              QStringLiteral("1 グループ　2 ファイル　削減できる容量 17 バイト"));
    EXPECT_EQ(m_dlg.CopyChoices().FileCount(), 0u);
    EXPECT_FALSE(MoveButton().isEnabled());
}

// What changed since the run is named in the one message at the end, and
// the changed file leaves its group; the other chosen copies went.
TEST_F(BulkMoveWindowTest, AFileChangedSinceTheRunIsNamedWithWhyAndStaysOnDisk)
{
    for (const char* pszPath : {"a.txt", "b.txt", "c.txt"})
        m_tree.Write(QString::fromUtf8(pszPath), "twelve bytes");
    DetectIn(m_tree.Root());
    Choose({QStringLiteral("b.txt"), QStringLiteral("c.txt")});
    m_tree.Write(QStringLiteral("c.txt"), "twelve BYTES");
    // The closed progress dialog is gone before the message: nothing of it
    // is left for a screen reader to read out behind the message.
    bool bProgressGone = false;
    m_dialogs.whileMessageShown = [&] { bProgressGone = m_dlg.findChildren<QProgressDialog*>().isEmpty(); };
    Click(m_dlg, MainWindowIds::kMoveChosen);
    ASSERT_TRUE(WaitForMoveEnd());
    EXPECT_TRUE(bProgressGone);

    ASSERT_EQ(m_dialogs.messages.size(), 1u);
    EXPECT_EQ(m_dialogs.messages[0].strText,
              QStringLiteral("1 個のファイルは移動しませんでした。\n\n") + m_tree.PathOf(QStringLiteral("c.txt"))
                  + QStringLiteral(": 残すファイル ") + m_tree.PathOf(QStringLiteral("a.txt"))
                  + QStringLiteral(" と内容が一致しません（グループから外しました）"));
    EXPECT_EQ(InTrash(), QStringList{QStringLiteral("b.txt")});
    EXPECT_EQ(ReadWhole(m_tree.PathOf(QStringLiteral("c.txt"))), "twelve BYTES");
    EXPECT_TRUE(LinesOf(ResultList()).empty());
}

// "gio trash" with the arguments given. Its trash backend runs in the session
// bus's environment, not the caller's: a session of its own, started here,
// sees the test's XDG_DATA_HOME. Without dbus-run-session, the caller's bus.
ProgramResult GioTrash(const std::vector<CString>& args)
{
    using namespace std::chrono_literals;
    std::vector<CString> command;
    if (QFileInfo::exists(QStringLiteral("/usr/bin/dbus-run-session")))
        command = {CString("dbus-run-session"), CString("--")};
    command.insert(command.end(), {CString("gio"), CString("trash")});
    command.insert(command.end(), args.begin(), args.end());
    return RunProgram(command, 20s);
}

// The trash is the desktop's own: its tools list what went there and put it
// back where it was, byte for byte.
TEST_F(BulkMoveWindowTest, TheDesktopsTrashToolListsTheMovedFilesAndRestoresThem)
{
    const ProgramResult probe = GioTrash({CString("--list")});
    if (!probe.bEnded || probe.nExitCode != 0)
        GTEST_SKIP() << "gio trash --list does not work here (it needs the trash backend of gvfs): "
                     << probe.strOutput.toStdString();

    const QByteArray content(4096, 'x');
    for (const char* pszPath : {"keep/one.bin", "copies/one.bin", "copies/sub/one.bin"})
        m_tree.Write(QString::fromUtf8(pszPath), content);
    DetectIn(m_tree.Root());
    Choose({QStringLiteral("copies/one.bin"), QStringLiteral("copies/sub/one.bin")});
    Click(m_dlg, MainWindowIds::kMoveChosen);
    ASSERT_TRUE(WaitForMoveEnd());
    ASSERT_EQ(InTrash().size(), 2);

    const ProgramResult list = GioTrash({CString("--list")});
    ASSERT_TRUE(list.bEnded);
    for (const char* pszPath : {"copies/one.bin", "copies/sub/one.bin"})
        EXPECT_TRUE(list.strOutput.contains(m_tree.PathOf(QString::fromUtf8(pszPath)))) << list.strOutput.toStdString();
    for (const QString& strName : InTrash()) {
        const ProgramResult restore = GioTrash({CString("--restore"), FromDisplay(QStringLiteral("trash:///") + strName)});
        ASSERT_TRUE(restore.bEnded);
        EXPECT_EQ(restore.nExitCode, 0) << restore.strOutput.toStdString();
    }
    for (const char* pszPath : {"keep/one.bin", "copies/one.bin", "copies/sub/one.bin"})
        EXPECT_EQ(ReadWhole(m_tree.PathOf(QString::fromUtf8(pszPath))), content) << pszPath;
}

// Each .trashinfo says where the file was and when, as the trash's readers
// expect; moving the file back by it gives the very bytes.
TEST_F(BulkMoveWindowTest, EachMovedFileHasTheInfoThatPutsItBack)
{
    const QByteArray content(4096, 'y');
    for (const char* pszPath : {"keep.bin", "dir with space/copy.bin"})
        m_tree.Write(QString::fromUtf8(pszPath), content);
    DetectIn(m_tree.Root());
    Choose({QStringLiteral("dir with space/copy.bin")});
    Click(m_dlg, MainWindowIds::kMoveChosen);
    ASSERT_TRUE(WaitForMoveEnd());

    const QByteArray info = ReadWhole(m_dataHome.filePath(QStringLiteral("Trash/info/copy.bin.trashinfo")));
    const QByteArray strOriginal = QFile::encodeName(m_tree.PathOf(QStringLiteral("dir with space/copy.bin")));
    EXPECT_TRUE(info.startsWith("[Trash Info]\nPath=" + strOriginal.toPercentEncoding("/") + "\nDeletionDate="))
        << info.toStdString();
    ASSERT_TRUE(QFile::rename(m_dataHome.filePath(QStringLiteral("Trash/files/copy.bin")), QString::fromLocal8Bit(strOriginal)));
    EXPECT_EQ(ReadWhole(QString::fromLocal8Bit(strOriginal)), content);
}

// 2,000 chosen copies, moved slowly enough to be stopped part-way: the
// cancel ends the move between two files, the window answers meanwhile and
// starts no run, and the message says how far it came.
TEST_F(BulkMoveWindowTest, ACancelInTheMiddleOf2000MovesStopsBetweenTwoFiles)
{
    constexpr int kPairs = 2000;
    m_tree.WritePairs(kPairs);
    DetectIn(m_tree.Root());
    ASSERT_EQ(m_dlg.RunState().m_nGroupCount, kPairs);
    ChooseAllButFirst();
    const CSlowCalls slowReads(sys::Call::Read, std::chrono::milliseconds(1));

    Click(m_dlg, MainWindowIds::kMoveChosen);
    ASSERT_TRUE(m_dlg.IsMoving());
    QProgressDialog* pProgress = m_dlg.MoveChosenCommand().ProgressDialog();
    ASSERT_NE(pProgress, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return pProgress->labelText().contains(QStringLiteral("/ 2000 ファイル")) &&
                                            !pProgress->labelText().startsWith(QStringLiteral("ゴミ箱へ移動しています...\n0 /")); },
                                10000));
    // The window is live: a line can be selected, Detect is refused.
    SelectRow(ResultList(), 3);
    EXPECT_EQ(ResultList().selectionModel()->selectedRows().size(), 1);
    EXPECT_FALSE(Control<QPushButton>(m_dlg, MainWindowIds::kDetect)->isEnabled());
    EXPECT_FALSE(MoveButton().isEnabled());
    QTest::mouseClick(pProgress->findChild<QPushButton*>(), Qt::LeftButton);
    ASSERT_TRUE(WaitForMoveEnd());

    const int nMoved = static_cast<int>(InTrash().size());
    EXPECT_GT(nMoved, 0);
    EXPECT_LT(nMoved, kPairs);
    ASSERT_EQ(m_dialogs.messages.size(), 1u);
    EXPECT_EQ(m_dialogs.messages[0].strText,
              QStringLiteral("中止しました。%1 個のファイルをゴミ箱へ移動しました。残りの %2 個は移動していません。")
                  .arg(nMoved)
                  .arg(kPairs - nMoved));
    EXPECT_EQ(static_cast<int>(LinesOf(ResultList()).size()), kPairs - nMoved);
    EXPECT_EQ(static_cast<int>(m_dlg.CopyChoices().FileCount()), kPairs - nMoved);
    // Every pair still has a member on disk.
    int nLeft = 0;
    for (QDirIterator it(m_tree.Root(), QDir::Files); it.hasNext(); it.next())
        ++nLeft;
    EXPECT_EQ(nLeft, 2 * kPairs - nMoved);
    EXPECT_TRUE(Control<QPushButton>(m_dlg, MainWindowIds::kDetect)->isEnabled());
}

TEST_F(BulkMoveWindowTest, ClosingTheWindowDuringAMoveAsksThenStopsItAndCloses)
{
    m_tree.WritePairs(300);
    DetectIn(m_tree.Root());
    ChooseAllButFirst();
    const CSlowCalls slowReads(sys::Call::Read, std::chrono::milliseconds(2));
    Click(m_dlg, MainWindowIds::kMoveChosen);
    ASSERT_TRUE(m_dlg.IsMoving());

    m_dialogs.bAnswerOk = false;
    Click(m_dlg, MainWindowIds::kClose);
    EXPECT_TRUE(m_dlg.isVisible());
    m_dialogs.bAnswerOk = true;
    Click(m_dlg, MainWindowIds::kClose);
    ASSERT_TRUE(WaitForMoveEnd());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !m_dlg.isVisible(); }, 5000));
    ASSERT_EQ(m_dialogs.questions.size(), 3u);
    EXPECT_EQ(m_dialogs.questions[1].strText,
              QStringLiteral("ゴミ箱へ移動中です。中止して終了しますか？\n移動を終えたファイルはゴミ箱に残ります。"));
    EXPECT_LT(InTrash().size(), 300);
    EXPECT_TRUE(m_dialogs.messages.empty());
}

// A library (folder 1) and an import (folder 2). Moving folder 1's copies
// of a group hands folder 2's members to the only-in-2 list; moving folder
// 2's only copy ends the group. Whatever was moved, by the group's window
// or all at once, the results equal a fresh run's.
TEST_F(BulkMoveWindowTest, AfterMovesATwoFolderResultEqualsAFreshRun)
{
    m_tree.Write(QStringLiteral("library/beach.jpg"), "beach picture");
    m_tree.Write(QStringLiteral("library/2019/beach copy.jpg"), "beach picture");
    m_tree.Write(QStringLiteral("library/2019/hill.jpg"), "hill picture");
    m_tree.Write(QStringLiteral("library/lake.jpg"), "lake picture");
    m_tree.Write(QStringLiteral("library/sea.jpg"), "sea picture");
    m_tree.Write(QStringLiteral("import/beach.jpg"), "beach picture");
    m_tree.Write(QStringLiteral("import/new/hill.jpg"), "hill picture");
    m_tree.Write(QStringLiteral("import/new/lake.jpg"), "lake picture");
    m_tree.Write(QStringLiteral("import/sea.jpg"), "sea picture");
    m_tree.Write(QStringLiteral("import/sea 2.jpg"), "sea picture");
    m_tree.Write(QStringLiteral("import/river.jpg"), "river picture");
    const QString strLibrary = m_tree.PathOf(QStringLiteral("library"));
    const QString strImport = m_tree.PathOf(QStringLiteral("import"));
    DetectIn(strLibrary, strImport);

    // The lake's library copy, from its group's window.
    const int nLakeRow = [&] {
        const std::vector<TaggedLine> lines = LinesOf(ResultList());
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].strText.endsWith(QStringLiteral("lake.jpg")))
                return static_cast<int>(i);
        return -1;
    }();
    ASSERT_GE(nLakeRow, 0);
    CDetailWatcher watcher([&](CDupDetailDlg& detail) {
        SelectRow(*Control<QListView>(detail, DetailWindowIds::kFileList), 0);
        Click(detail, DetailWindowIds::kMoveToTrash);
    });
    DoubleClickRow(ResultList(), nLakeRow);
    ASSERT_EQ(m_dialogs.questions.size(), 1u);
    EXPECT_TRUE(m_dialogs.questions[0].strText.endsWith(
        QStringLiteral("フォルダ１には、この内容のファイルが１つも残りません。フォルダ２のファイルは「フォルダ２だけのファイル」に移ります。")))
        << m_dialogs.questions[0].strText.toStdString();

    // Then all at once: both library beaches, the import's hill, one import sea.
    Choose({QStringLiteral("library/beach.jpg"), QStringLiteral("library/2019/beach copy.jpg"),
            QStringLiteral("import/new/hill.jpg"), QStringLiteral("import/sea 2.jpg")});
    Click(m_dlg, MainWindowIds::kMoveChosen);
    ASSERT_TRUE(WaitForMoveEnd());
    ASSERT_EQ(m_dialogs.questions.size(), 2u);
    EXPECT_TRUE(m_dialogs.questions[1].strText.endsWith(QStringLiteral(
        "1 グループでは、フォルダ１にその内容のファイルが１つも残りません。それらのフォルダ２のファイルは「フォルダ２だけのファイル」に移ります。")))
        << m_dialogs.questions[1].strText.toStdString();
    EXPECT_TRUE(m_dialogs.messages.empty());
    EXPECT_EQ(InTrash().size(), 5);

    const ResultSets afterMoves = SetsOf(m_dlg.RunState());
    const std::vector<TaggedLine> linesAfterMoves = LinesOf(ResultList());
    EXPECT_EQ(afterMoves.onlyIn2, (std::set<QString>{m_tree.PathOf(QStringLiteral("import/beach.jpg")),
                                                      m_tree.PathOf(QStringLiteral("import/new/lake.jpg")),
                                                      m_tree.PathOf(QStringLiteral("import/river.jpg"))}));
    DetectIn(strLibrary, strImport);
    EXPECT_EQ(SetsOf(m_dlg.RunState()), afterMoves);
    EXPECT_EQ(LinesOf(ResultList()), linesAfterMoves);
}

// Saving writes the lines the list still shows: a removed line is not
// saved; a two-folder run's JSON holds the files only in folder 2, and
// their own window saves them as the console's --only-in-2 prints them.
TEST_F(BulkMoveWindowTest, SavingWritesWhatTheListShowsWithTheFilesOnlyInFolder2)
{
    m_tree.Write(QStringLiteral("one/a.txt"), "pair a");
    m_tree.Write(QStringLiteral("two/a.txt"), "pair a");
    m_tree.Write(QStringLiteral("one/b.txt"), "pair b");
    m_tree.Write(QStringLiteral("two/b.txt"), "pair b");
    m_tree.Write(QStringLiteral("two/new.txt"), "only here");
    DetectIn(m_tree.PathOf(QStringLiteral("one")), m_tree.PathOf(QStringLiteral("two")));
    SelectRow(ResultList(), RowWithText(ResultList(), QStringLiteral("重複ファイル数 2：b.txt")));
    Click(m_dlg, MainWindowIds::kRemoveLine);

    QTemporaryDir out;
    m_dialogs.strPickedSaveFile = out.filePath(QStringLiteral("r.json"));
    QTest::keyClick(&m_dlg, Qt::Key_S, Qt::ControlModifier);
    const QJsonObject document = QJsonDocument::fromJson(ReadWhole(out.filePath(QStringLiteral("r.json")))).object();
    const QJsonArray groups = document.value(QStringLiteral("groups")).toArray();
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups[0].toObject().value(QStringLiteral("members")).toArray()[0].toObject().value(QStringLiteral("path")).toString(),
              m_tree.PathOf(QStringLiteral("one/a.txt")));
    const QJsonArray onlyIn2 = document.value(QStringLiteral("only_in_2")).toArray();
    ASSERT_EQ(onlyIn2.size(), 1);
    EXPECT_EQ(onlyIn2[0].toObject().value(QStringLiteral("path")).toString(), m_tree.PathOf(QStringLiteral("two/new.txt")));

    m_dialogs.strPickedSaveFile = out.filePath(QStringLiteral("r.txt"));
    QTest::keyClick(&m_dlg, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(ReadWhole(out.filePath(QStringLiteral("r.txt"))),
              (m_tree.PathOf(QStringLiteral("one/a.txt")) + u'\n' + m_tree.PathOf(QStringLiteral("two/a.txt")) + QStringLiteral("\n\n")).toUtf8());

    m_dialogs.strPickedSaveFile = out.filePath(QStringLiteral("only.txt"));
    CDetailWatcher watcher([&](CDupDetailDlg& detail) {
        // The entry of its list's context menu, which Ctrl+S also triggers.
        QMenu* pMenu = Control<QListView>(detail, DetailWindowIds::kFileList)->findChild<QMenu*>();
        ASSERT_NE(pMenu, nullptr);
        ASSERT_EQ(pMenu->actions().size(), 1);
        EXPECT_EQ(pMenu->actions()[0]->shortcut(), QKeySequence(QKeySequence::Save));
        pMenu->actions()[0]->trigger();
    });
    DoubleClickRow(ResultList(), RowWithText(ResultList(), QStringLiteral("フォルダ２だけのファイル 1 件")));
    EXPECT_EQ(ReadWhole(out.filePath(QStringLiteral("only.txt"))), (m_tree.PathOf(QStringLiteral("two/new.txt")) + u'\n').toUtf8());
    EXPECT_TRUE(m_dialogs.messages.empty());
}

} // namespace

// A line taken off the list takes its group out of every later rule, total
// and move. From the keyboard, as a user works: sort by the room the copies
// take (Ctrl+3), keep the first of each group (Alt+A), take the top line off
// (Home, Alt+R), the same rule again, then the move (Alt+T).
TEST_F(BulkMoveWindowTest, ALineTakenOffTheListIsOutOfEveryLaterRuleTotalAndMove)
{
    for (int i = 0; i < 7; ++i)
        m_tree.Write(QStringLiteral("big/copy%1").arg(i), QByteArray(4096, 'c'));
    for (const char* pszPath : {"small/a.txt", "small/b.txt"})
        m_tree.Write(QString::fromUtf8(pszPath), "twelve bytes");
    for (const char* pszPath : {"mid/a.dat", "mid/b.dat", "mid/c.dat"})
        m_tree.Write(QString::fromUtf8(pszPath), QByteArray(1000, 'm'));
    DetectIn(m_tree.Root());
    QApplication::setActiveWindow(&m_dlg);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m_dlg));
    ResultList().setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ResultList().hasFocus(); }));
    QTest::keyClick(&ResultList(), Qt::Key_3, Qt::ControlModifier);

    auto keepFirstByKeys = [&] {
        CWhen pick([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }, [] {
            QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Down);
            QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Return);
        });
        QTest::keyClick(&m_dlg, Qt::Key_A, Qt::AltModifier);
        const bool bPicked = QTest::qWaitFor([&] { return pick.HasFired(); }, 5000);
        // Offscreen, the closed menu stays the active window; shortcuts
        // work in the active window only.
        QApplication::setActiveWindow(&m_dlg);
        return bPicked && QTest::qWaitForWindowActive(&m_dlg);
    };
    ASSERT_TRUE(keepFirstByKeys());
    ASSERT_EQ(m_dlg.CopyChoices().FileCount(), 6u + 1u + 2u);

    ResultList().setFocus();
    QTest::keyClick(&ResultList(), Qt::Key_Home);
    ASSERT_TRUE(LinesOf(ResultList())[0].strText.startsWith(QStringLiteral("重複ファイル数 7：")));
    // A button's letter clicks it a moment later.
    QTest::keyClick(&m_dlg, Qt::Key_R, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return LinesOf(ResultList()).size() == 2u; }, 2000));

    ASSERT_TRUE(keepFirstByKeys());
    EXPECT_EQ(m_dlg.CopyChoices().FileCount(), 3u);
    const QString strSummary = Control<QLabel>(m_dlg, MainWindowIds::kSummary)->text();
    EXPECT_TRUE(strSummary.startsWith(QStringLiteral("2 グループ　5 ファイル　"))) << strSummary.toStdString();
    EXPECT_TRUE(strSummary.contains(QStringLiteral("選択 3 ファイル"))) << strSummary.toStdString();

    QTest::keyClick(&m_dlg, Qt::Key_T, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_dialogs.questions.empty(); }, 2000));
    ASSERT_TRUE(WaitForMoveEnd());
    ASSERT_EQ(m_dialogs.questions.size(), 1u);
    EXPECT_TRUE(m_dialogs.questions[0].strText.startsWith(QStringLiteral("3 個のファイル"))) << m_dialogs.questions[0].strText.toStdString();
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(ReadWhole(m_tree.PathOf(QStringLiteral("big/copy%1").arg(i))), QByteArray(4096, 'c')) << i;
    EXPECT_EQ(InTrash().size(), 3);
}

// Nothing is removed or chosen while a move goes, nor when the list is empty.
TEST_F(BulkMoveWindowTest, RulesAndRemovalWaitForTheMoveAndNeedAListedLine)
{
    QPushButton& rules = *Control<QPushButton>(m_dlg, MainWindowIds::kAutoSelect);
    QPushButton& remove = *Control<QPushButton>(m_dlg, MainWindowIds::kRemoveLine);
    for (int i = 0; i < 4; ++i)
        m_tree.Write(QStringLiteral("f%1").arg(i), "same");
    DetectIn(m_tree.Root());
    ASSERT_TRUE(rules.isEnabled());
    ASSERT_TRUE(remove.isEnabled());

    ChooseAllButFirst();
    bool bSeenWhileMoving = false;
    CWhen whileMoving([&] { return m_dlg.IsMoving(); }, [&] {
        bSeenWhileMoving = true;
        EXPECT_FALSE(rules.isEnabled());
        EXPECT_FALSE(remove.isEnabled());
    });
    {
        const CSlowCalls slowReads(sys::Call::Read, std::chrono::milliseconds(100));
        Click(m_dlg, MainWindowIds::kMoveChosen);
        ASSERT_TRUE(WaitForMoveEnd());
    }
    EXPECT_TRUE(bSeenWhileMoving);
    // The group lost its copies, and its line with them: nothing is listed.
    EXPECT_TRUE(LinesOf(ResultList()).empty());
    EXPECT_FALSE(rules.isEnabled());
    EXPECT_FALSE(remove.isEnabled());
}
