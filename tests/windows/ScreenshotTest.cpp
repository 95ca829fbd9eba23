// Saves pictures of the program's windows with real contents under the
// build folder, for a person to look at: Japanese text, nothing cut off,
// proportions. The offscreen platform draws no title bar, so one is drawn
// above each picture, as a window manager would, with its icon and three
// buttons: a caption too long for its window shows there cut with "…".

#include "AppTexts.h"
#include "CDupDetailDlg.h"
#include "CFixtureTree.h"
#include "CNamedEvent.h"
#include "CMoveChosenCommand.h"
#include "CPairwickDlg.h"
#include "CRunState.h"
#include "CQtUserDialogs.h"
#include "CScriptedDialogs.h"
#include "ControlIds.h"
#include "WindowDriving.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QPainter>
#include <QPixmap>
#include <QTextEdit>

#include <thread>

#include <gtest/gtest.h>

namespace {

// Sizes follow the window's font: at a font height of 16 the bar is 32 high, and the icon is a
// 16-pixel square set in by 8. In a window 600 wide the three buttons then start at x = 576, 544
// and 512, counted from the right edge.
QPixmap WithTitleBar(QWidget& window)
{
    const QPixmap body = window.grab();
    const QFontMetrics metrics(window.font());
    const int nBar = metrics.height() * 2;
    QPixmap shot(body.width(), body.height() + nBar);
    shot.fill(QColor(0x3c, 0x3c, 0x46));
    QPainter painter(&shot);
    painter.drawPixmap(0, nBar, body);
    painter.setPen(Qt::white);
    painter.setFont(window.font());
    painter.drawRect(nBar / 4, nBar / 4, nBar / 2, nBar / 2); // the window's icon
    for (int i = 1; i <= 3; ++i)
        painter.drawRect(body.width() - i * nBar + nBar / 4, nBar / 4, nBar / 2, nBar / 2);
    // The caption gives up one bar width on the left for the icon and three on the right for the
    // buttons. At 600 wide with a bar of 32 it gets 600 - 128 = 472 pixels, from x = 32 to 504,
    // and longer text is elided to that width.
    const QRect rcCaption(nBar, 0, body.width() - 4 * nBar, nBar);
    painter.drawText(rcCaption, Qt::AlignVCenter | Qt::AlignLeft,
                     metrics.elidedText(window.windowTitle(), Qt::ElideRight, rcCaption.width()));
    return shot;
}

// Creates the folder, parents included, when it is not there yet; mkpath also succeeds if it
// already exists. The picture format comes from the extension in strName, and a picture of the
// same name is replaced. False means that the folder or the file could not be written, so callers
// have to check the result.
bool SaveShot(QWidget& window, const QString& strName)
{
    const QDir dir(QStringLiteral(PAIRWICK_SCREENSHOT_DIR));
    return dir.mkpath(QStringLiteral(".")) && WithTitleBar(window).save(dir.filePath(strName));
}

TEST(Screenshots, BothWindowsAfterARun)
{
    CFixtureTree tree;
    // Equal bytes under three different names and folders: one group of three, beside the report
    // pair and the 30 generated pairs.
    for (const char* pszName : {"写真/旅行 2018.jpg", "写真/コピー/旅行 2018.jpg", "Backup/旅行 2018 (1).jpg"})
        tree.Write(QString::fromUtf8(pszName), QByteArray(4096, 'p'));
    tree.Write(QStringLiteral("report.pdf"), "report");
    tree.Write(QStringLiteral("old/Report.pdf"), "report");
    tree.WritePairs(30, QStringLiteral("data"));
    CScriptedDialogs dialogs;
    CNamedEvent event(kCancelEventName);
    CPairwickDlg dlg(event, dialogs);
    SetFolder1(dlg, tree.Root());
    dlg.show();
    RunDetect(dlg);
    SelectRow(*Control<QAbstractItemView>(dlg, MainWindowIds::kResultList), 0);

    EXPECT_TRUE(SaveShot(dlg, QStringLiteral("main-window.png")));

    // The row is looked up by its text, so the test does not depend on the order in which groups
    // are listed. It stays -1 when no group of three is shown, and the assertion then ends the
    // test before a row is double-clicked.
    int nPhotoRow = -1;
    const std::vector<TaggedLine> lines = LinesOf(*Control<QAbstractItemView>(dlg, MainWindowIds::kResultList));
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].strText.startsWith(QStringLiteral("重複ファイル数 3：")))
            nPhotoRow = static_cast<int>(i);
    ASSERT_GE(nPhotoRow, 0);
    bool bSaved = false;
    // Has to exist before the double click that opens the detail window. The flag turns true
    // inside the callback alone, so the check at the end fails both when the picture could not be
    // saved and when no window opened.
    CDetailWatcher watcher([&](CDupDetailDlg& detail) {
        SelectRow(*Control<QListView>(detail, DetailWindowIds::kFileList), 1);
        bSaved = SaveShot(detail, QStringLiteral("detail-window.png"));
    });
    DoubleClickRow(*Control<QAbstractItemView>(dlg, MainWindowIds::kResultList), nPhotoRow);
    EXPECT_TRUE(bSaved);
}

// A two-folder run: the main window with folder 2 filled, a group across
// the folders and the files found only in folder 2.
TEST(Screenshots, TwoFolders)
{
    CFixtureTree tree;
    // Two copies lie in folder 1 and one in folder 2, which makes the group of three that is
    // opened below.
    for (const char* pszName : {"ライブラリ/旅行 2018.jpg", "ライブラリ/2019/旅行 2018 (コピー).jpg", "取り込み/旅行 2018.jpg"})
        tree.Write(QString::fromUtf8(pszName), QByteArray(4096, 'p'));
    tree.Write(QString::fromUtf8("ライブラリ/report.pdf"), "report");
    tree.Write(QString::fromUtf8("取り込み/書類/report.pdf"), "report");
    // This file and the memo have no counterpart in folder 1, which gives the line for 2 files
    // found only in folder 2.
    tree.Write(QString::fromUtf8("取り込み/新しい写真.jpg"), "new");
    tree.Write(QString::fromUtf8("取り込み/書類/メモ.txt"), "memo");
    CScriptedDialogs dialogs;
    CNamedEvent event(kCancelEventName);
    CPairwickDlg dlg(event, dialogs);
    SetFolder1(dlg, tree.PathOf(QString::fromUtf8("ライブラリ")));
    Control<QLineEdit>(dlg, MainWindowIds::kFolder2)->setText(tree.PathOf(QString::fromUtf8("取り込み")));
    // The memo and the second report lie in a subfolder of folder 2. Without this box they would
    // not be reached, and the count of files only in folder 2 would drop from 2 to 1.
    Control<QCheckBox>(dlg, MainWindowIds::kIncludeSubfolders2)->setChecked(true);
    dlg.show();
    RunDetect(dlg);
    QAbstractItemView& results = *Control<QAbstractItemView>(dlg, MainWindowIds::kResultList);
    SelectRow(results, 0);
    EXPECT_TRUE(SaveShot(dlg, QStringLiteral("two-folders-main-window.png")));

    const struct
    {
        const char* pszLine;
        QString strShot;
    } shots[] = {
        {"重複ファイル数 3：旅行 2018.jpg", QStringLiteral("two-folders-group.png")},
        {"フォルダ２だけのファイル 2 件", QStringLiteral("two-folders-only-in-2.png")},
    };
    for (const auto& shot : shots) {
        // A new flag and watcher for each line, so a picture saved in the first turn cannot pass
        // for the second.
        bool bSaved = false;
        CDetailWatcher watcher([&](CDupDetailDlg& detail) {
            SelectRow(*Control<QListView>(detail, DetailWindowIds::kFileList), 0);
            bSaved = SaveShot(detail, shot.strShot);
        });
        const int nRow = RowWithText(results, QString::fromUtf8(shot.pszLine));
        // A missing line ends the whole test, not just this turn, and the message names the line
        // that was not found.
        ASSERT_GE(nRow, 0) << shot.pszLine;
        DoubleClickRow(results, nRow);
        EXPECT_TRUE(bSaved) << shot.pszLine;
    }
}

// The filter fields filled in, and the totals under the list saying how
// much they left out.
TEST(Screenshots, Filters)
{
    CFixtureTree tree;
    // The third copy lies in node_modules, which the exclude field names, so the group shrinks
    // from three files to two.
    for (const char* pszName : {"写真/旅行 2018.jpg", "写真/コピー/旅行 2018.jpg", "node_modules/旅行 2018.jpg"})
        tree.Write(QString::fromUtf8(pszName), QByteArray(40960, 'p'));
    // A pair of equal files that the *.tmp pattern leaves out, although their content would make
    // them a group.
    tree.Write(QStringLiteral("a.tmp"), QByteArray(8192, 't'));
    tree.Write(QStringLiteral("b.tmp"), QByteArray(8192, 't'));
    tree.WritePairs(10, QStringLiteral("small"));
    CScriptedDialogs dialogs;
    CNamedEvent event(kCancelEventName);
    CPairwickDlg dlg(event, dialogs);
    SetFolder1(dlg, tree.Root());
    Control<QLineEdit>(dlg, MainWindowIds::kMinSize)->setText(QStringLiteral("4"));
    Control<QLineEdit>(dlg, MainWindowIds::kExclude)->setText(QStringLiteral("node_modules; *.tmp; .git; キャッシュ"));
    dlg.show();
    RunDetect(dlg);
    // The scripted dialogs record boxes instead of showing them, so a complaint about the filters
    // would not be seen in the picture; the test ends here in that case.
    ASSERT_TRUE(dialogs.messages.empty());
    EXPECT_TRUE(SaveShot(dlg, QStringLiteral("filters-main-window.png")));
}

// A clean-up: the figures beside each group, sorted by the room their
// copies take, the totals with the chosen copies, and the rule menu open
// over the window.
TEST(Screenshots, CleanUp)
{
    CFixtureTree tree;
    // The sizes set the groups well apart: the photos have two extra copies of 3 MiB, 6 MiB
    // together, while the video has one of 12 MiB. Sorting by the room taken therefore gives
    // another order than sorting by the number of files.
    for (const char* pszName : {"写真/旅行 2018.jpg", "写真/コピー/旅行 2018.jpg", "Backup/旅行 2018 (1).jpg"})
        tree.Write(QString::fromUtf8(pszName), QByteArray(3 << 20, 'p'));
    tree.Write(QStringLiteral("動画/発表会.mp4"), QByteArray(12 << 20, 'v'));
    tree.Write(QStringLiteral("Backup/動画/発表会.mp4"), QByteArray(12 << 20, 'v'));
    tree.Write(QStringLiteral("report.pdf"), QByteArray(180'000, 'r'));
    tree.Write(QStringLiteral("old/Report.pdf"), QByteArray(180'000, 'r'));
    tree.WritePairs(12, QStringLiteral("data"));
    CScriptedDialogs dialogs;
    CNamedEvent event(kCancelEventName);
    CPairwickDlg dlg(event, dialogs);
    SetFolder1(dlg, tree.Root());
    dlg.show();
    RunDetect(dlg);

    QWidget* pAutoSelect = Control<QWidget>(dlg, MainWindowIds::kAutoSelect);
    bool bMenuShot = false;
    // Set up before the click, so it is already waiting when the menu pops up. It looks at the
    // active popup, and the cast keeps it from firing on a popup of another kind.
    CWhen shoot([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }, [&] {
        auto* pMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        const QPixmap window = WithTitleBar(dlg);
        const QPixmap menu = pMenu->grab();
        // The menu is a window of its own and is not part of the main window's picture, so the two
        // are put together by hand. The drawn title bar's height is the picture's height less the
        // window's, and the menu's position is moved down by that much.
        const int nBar = window.height() - dlg.height();
        const QPoint at = pAutoSelect->mapTo(&dlg, QPoint(0, pAutoSelect->height() + nBar));
        // The canvas grows when the menu hangs below the window: with a picture 500 high, a menu
        // 120 high placed at y = 480 needs 600.
        QPixmap shot(window.width(), std::max(window.height(), at.y() + menu.height()));
        shot.fill(Qt::white);
        QPainter painter(&shot);
        painter.drawPixmap(0, 0, window);
        painter.drawPixmap(at, menu);
        // Painting has to be finished before the pixmap is saved.
        painter.end();
        const QDir dir(QStringLiteral(PAIRWICK_SCREENSHOT_DIR));
        bMenuShot = dir.mkpath(QStringLiteral(".")) && shot.save(dir.filePath(QStringLiteral("cleanup-rule-menu.png")));
        // Triggering the action applies the rule but does not close the popup, hence the close()
        // after the loop. The copies chosen by the rule are what the later pictures show.
        for (QAction* pAction : pMenu->actions())
            if (pAction->text() == QString::fromUtf8(apptexts::kRuleKeepOldest))
                pAction->trigger();
        pMenu->close();
    });
    Click(dlg, MainWindowIds::kAutoSelect);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shoot.HasFired(); }, 5000));
    EXPECT_TRUE(bMenuShot);

    auto& results = *Control<QAbstractItemView>(dlg, MainWindowIds::kResultList);
    // Shortcuts reach the active window only, and the key press is sent to the list, so activation
    // and focus come before Ctrl+3.
    QApplication::setActiveWindow(&dlg);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&dlg));
    results.setFocus();
    QTest::keyClick(&results, Qt::Key_3, Qt::ControlModifier);
    SelectRow(results, 0);
    EXPECT_TRUE(SaveShot(dlg, QStringLiteral("cleanup-main-window.png")));
    // The same contents in a larger window, to show how the layout spends the added room.
    dlg.resize(dlg.size() + QSize(400, 150));
    EXPECT_TRUE(SaveShot(dlg, QStringLiteral("cleanup-main-window-wide.png")));
}

// Moving copies to the trash with the real boxes: the chosen lines, the
// confirmation, the message naming a file that changed, and the window
// afterwards.
TEST(Screenshots, MovingCopiesToTheTrash)
{
    // On freedesktop systems the home trash lies under XDG_DATA_HOME. Pointing it at a temporary
    // folder keeps the test's files out of the user's own trash, and the folder goes away with the
    // test.
    QTemporaryDir dataHome;
    const QByteArray strOldDataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome.path()));
    CFixtureTree tree;
    for (const char* pszName : {"写真/旅行 2018.jpg", "写真/コピー/旅行 2018.jpg", "Backup/旅行 2018 (1).jpg",
                                "Backup/旅行 2018 (2).jpg"})
        tree.Write(QString::fromUtf8(pszName), QByteArray(4096, 'p'));
    CQtUserDialogs dialogs;
    CNamedEvent event(kCancelEventName);
    CPairwickDlg dlg(event, dialogs);
    SetFolder1(dlg, tree.Root());
    dlg.show();
    RunDetect(dlg);

    // Each box is pictured, then answered OK.
    QStringList boxShots = {QStringLiteral("trash-confirmation.png"), QStringLiteral("trash-not-moved.png")};
    int nBoxes = 0;
    // An interval of 0 fires whenever the event loop is idle, including the loop a modal box runs
    // for itself. That is how a box gets answered while the click that raised it has not yet
    // returned.
    QTimer boxWatcher;
    boxWatcher.setInterval(0);
    QObject::connect(&boxWatcher, &QTimer::timeout, [&] {
        // No modal widget, another kind of window or a box not yet on screen: nothing is done, and
        // the next tick looks again.
        auto* pBox = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!pBox || !pBox->isVisible())
            return;
        // Boxes take their picture names in order of appearance. One beyond the list gets the
        // fallback name and is answered as well, so the test does not hang on it but fails at the
        // count of 2.
        EXPECT_TRUE(SaveShot(*pBox, boxShots.value(nBoxes++, QStringLiteral("trash-extra-box.png"))));
        pBox->button(QMessageBox::Ok)->click();
    });

    CDetailWatcher watcher([&](CDupDetailDlg& detail) {
        QListView& list = *Control<QListView>(detail, DetailWindowIds::kFileList);
        // Three of the four copies; the one directly in 写真 is not chosen and stays.
        const QStringList chosen = {QString::fromUtf8("Backup/旅行 2018 (1).jpg"), QString::fromUtf8("Backup/旅行 2018 (2).jpg"),
                                    QString::fromUtf8("写真/コピー/旅行 2018.jpg")};
        for (int i = 0; i < chosen.size(); ++i) {
            const QModelIndex index = list.model()->index(RowWithText(list, chosen[i]), 0);
            // The plain first click replaces whatever was selected, and the Ctrl clicks add to it.
            // The position comes from the row's own rectangle, in viewport coordinates.
            QTest::mouseClick(list.viewport(), Qt::LeftButton, i == 0 ? Qt::NoModifier : Qt::ControlModifier,
                              list.visualRect(index).center());
        }
        EXPECT_TRUE(SaveShot(detail, QStringLiteral("trash-selection.png")));
        // Changed after the run found it equal, and to the same length of 4096 bytes, so its size
        // does not give the change away. This is the file that the second box names as not moved.
        tree.Write(QString::fromUtf8("写真/コピー/旅行 2018.jpg"), QByteArray(4096, 'q'));
        // The timer runs just around the click, since both boxes appear and are answered before
        // Click returns.
        boxWatcher.start();
        Click(detail, DetailWindowIds::kMoveToTrash);
        boxWatcher.stop();
        EXPECT_TRUE(SaveShot(detail, QStringLiteral("trash-result.png")));
    });
    DoubleClickRow(*Control<QAbstractItemView>(dlg, MainWindowIds::kResultList), 0);
    EXPECT_EQ(nBoxes, 2);
    EXPECT_TRUE(SaveShot(dlg, QStringLiteral("trash-main-window.png")));
    qputenv("XDG_DATA_HOME", strOldDataHome);
}

// Every chosen copy at once: the confirmation, the progress dialog part-way
// (the move slowed down to be seen), and the message after its cancel.
TEST(Screenshots, MovingEveryChosenCopy)
{
    QTemporaryDir dataHome;
    const QByteArray strOldDataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome.path()));
    CFixtureTree tree;
    for (int i = 0; i < 400; ++i) {
        // Each pair has a length of its own, so the 400 pairs stay 400 groups. The fill letter
        // repeats every 26 files, but i = 0 and i = 26 still differ, with 4096 and 4122 bytes.
        const QByteArray bytes(4096 + i, 'a' + static_cast<char>(i % 26));
        tree.Write(QString::fromUtf8("写真/旅行 %1.jpg").arg(i), bytes);
        tree.Write(QString::fromUtf8("Backup/写真/旅行 %1.jpg").arg(i), bytes);
    }
    CQtUserDialogs dialogs;
    CNamedEvent event(kCancelEventName);
    CPairwickDlg dlg(event, dialogs);
    SetFolder1(dlg, tree.Root());
    dlg.show();
    RunDetect(dlg);
    const CRunState& state = dlg.RunState();
    // Chooses index 1, the second file of each pair, so the first one is kept and 400 copies are
    // to be moved.
    for (int g = 0; g < state.m_nGroupCount; ++g)
        dlg.CopyChoices().Set(g, {1});

    QStringList boxShots = {QStringLiteral("move-chosen-confirmation.png"), QStringLiteral("move-chosen-stopped.png")};
    int nBoxes = 0;
    QTimer boxWatcher;
    boxWatcher.setInterval(0);
    QObject::connect(&boxWatcher, &QTimer::timeout, [&] {
        auto* pBox = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!pBox || !pBox->isVisible())
            return;
        EXPECT_TRUE(SaveShot(*pBox, boxShots.value(nBoxes++, QStringLiteral("move-chosen-extra-box.png"))));
        pBox->button(QMessageBox::Ok)->click();
    });
    // Stays on until the move has ended, because the second box comes long after the click has
    // returned.
    boxWatcher.start();
    // Installed after the run, so detection keeps its full speed and the move alone is slowed.
    // Without the delay the move could be over before its progress is pictured.
    const CSlowCalls slowReads(sys::Call::Read, std::chrono::milliseconds(3));
    Click(dlg, MainWindowIds::kMoveChosen);
    QProgressDialog* pProgress = dlg.MoveChosenCommand().ProgressDialog();
    ASSERT_NE(pProgress, nullptr);
    // Past 100 the bar has visibly left its start, while enough of the 400 copies remains for the
    // cancel to stop something.
    EXPECT_TRUE(QTest::qWaitFor([&] { return pProgress->value() > 100; }, 20000));
    EXPECT_TRUE(SaveShot(*pProgress, QStringLiteral("move-chosen-progress.png")));
    EXPECT_TRUE(SaveShot(dlg, QStringLiteral("move-chosen-main-window.png")));
    // A QProgressDialog has a single push button, its cancel button, so no text or name is needed
    // to find it.
    QTest::mouseClick(pProgress->findChild<QPushButton*>(), Qt::LeftButton);
    // Both conditions matter: the move must have ended and the box reporting the stop must have
    // been answered, or the last picture would show a state in between.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dlg.IsMoving() && nBoxes == 2; }, 20000));
    boxWatcher.stop();
    EXPECT_TRUE(SaveShot(dlg, QStringLiteral("move-chosen-after.png")));
    qputenv("XDG_DATA_HOME", strOldDataHome);
}

// The status while a slowed run walks, then while it compares few large
// files; pictures taken from the live window as the run goes.
TEST(Screenshots, TheStatusDuringAWalkAndALongComparison)
{
    CFixtureTree tree;
    for (int i = 0; i < 40; ++i)
        tree.Write(QStringLiteral("docs/f%1.txt").arg(i), QByteArray::number(i));
    // Two files of equal size and content have to be read to their end, which makes the comparison
    // long. Being sparse, they take hardly any disk space.
    tree.WriteSparse(QStringLiteral("disk.img"), 8 * 1024 * 1024);
    tree.WriteSparse(QStringLiteral("backup/disk.img"), 8 * 1024 * 1024);
    CScriptedDialogs dialogs;
    CNamedEvent event(kCancelEventName);
    CPairwickDlg dlg(event, dialogs);
    SetFolder1(dlg, tree.Root());
    dlg.show();

    bool bWalkShot = false;
    bool bShareShot = false;
    // A count of 0 is passed over, so the picture shows a walk that has already found something.
    CWhen walk([&] { return StatusText(dlg).startsWith(QStringLiteral("検索中 ")) && !StatusText(dlg).startsWith(QStringLiteral("検索中 0 ")); },
               [&] { bWalkShot = SaveShot(dlg, QStringLiteral("status-walk.png")); });
    // Accepts the percentage in either form, with a full-width sign or with a plain one before a
    // full-width bracket.
    CWhen share([&] { return StatusText(dlg).contains(QStringLiteral("％")) || StatusText(dlg).contains(QStringLiteral("%）")); },
                [&] { bShareShot = SaveShot(dlg, QStringLiteral("status-long-comparison.png")); });
    {
        // Listing and reading slowed in turn by one hook.
        sys::CFaultScope slow([](sys::Call call, const char*) {
            // The delay sits in the calls themselves, so the walk and the comparison both last
            // long enough for the two watchers to catch their status. Other calls go at full
            // speed, and the 0 returned injects no failure.
            if (call == sys::Call::Stat || call == sys::Call::Read)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return 0;
        });
        RunDetect(dlg);
    }
    EXPECT_TRUE(bWalkShot);
    EXPECT_TRUE(bShareShot);
}

TEST(Screenshots, TheCloseQuestionDuringARun)
{
    CFixtureTree tree;
    tree.WriteSparse(QStringLiteral("disk.img"), 8 * 1024 * 1024);
    tree.WriteSparse(QStringLiteral("backup/disk.img"), 8 * 1024 * 1024);
    // The real dialogs are needed here, as the question box itself is the subject of the picture.
    CQtUserDialogs realDialogs;
    CNamedEvent event(kCancelEventName);
    CPairwickDlg dlg(event, realDialogs);
    SetFolder1(dlg, tree.Root());
    dlg.show();
    // Slowed reads keep the run going until the close request is made; without a run there would
    // be no question.
    CSlowCalls slow(sys::Call::Read, std::chrono::milliseconds(20));
    bool bSaved = false;
    CModalWatcher watcher([&](QWidget& modal) {
        bSaved = SaveShot(modal, QStringLiteral("close-question.png"));
        modal.close();  // キャンセル: the run goes on
    });
    // Closes the window as soon as the run is seen going. The modal watcher above has to be in
    // place by then, since the question waits for an answer and nobody else gives one.
    CWhen close([&] { return dlg.IsRunning(); }, [&] { dlg.close(); });
    RunDetect(dlg);
    EXPECT_TRUE(bSaved);
    // The question was turned down, so the window is still there after RunDetect has returned.
    EXPECT_TRUE(dlg.isVisible());
}

// The real boxes and picker, shown by the program's own dialogs object.
class ToolkitScreenshots : public ::testing::Test
{
protected:
    // The window itself gets the scripted dialogs and serves as a parent; the boxes under test are
    // shown through m_dialogs directly.
    ToolkitScreenshots() : m_event(kCancelEventName), m_dlg(m_event, m_scripted) { m_dlg.show(); }

    // Shows the box or picker, saves its picture and closes it.
    void Shoot(const QString& strName, const std::function<void()>& show)
    {
        bool bSaved = false;
        // show() does not return while its box is open, so the watcher has to exist first; it
        // takes the picture and closes the box, which lets show() return.
        CModalWatcher watcher([&](QWidget& modal) {
            bSaved = SaveShot(modal, strName);
            modal.close();
        });
        show();
        // Fails when nothing was shown and also when a second box followed, whose picture would
        // have replaced the first.
        EXPECT_EQ(watcher.Seen(), 1);
        EXPECT_TRUE(bSaved);
    }

    CScriptedDialogs m_scripted;
    CNamedEvent m_event;
    CPairwickDlg m_dlg;
    CQtUserDialogs m_dialogs;
    CFixtureTree m_tree;
};

TEST_F(ToolkitScreenshots, MessageBox)
{
    Shoot(QStringLiteral("message-box.png"), [&] {
        m_dialogs.ShowMessage(&m_dlg, QStringLiteral("フォルダ１を指定してください。"),
                              QStringLiteral("フォルダ１の指定がありません"), MessageIcon::Warning);
    });
}

TEST_F(ToolkitScreenshots, SkippedEntriesWithTheirDetailsOpen)
{
    // Fourteen lines, to agree with the count given in the message text.
    QString strDetails;
    for (int i = 0; i < 14; ++i)
        strDetails += QStringLiteral("/srv/share/写真/非公開 %1.jpg: 許可がありません\n").arg(i);
    bool bSaved = false;
    CModalWatcher watcher([&](QWidget& modal) {
        // The box's "show details" button is the one that is neither OK nor
        // the copy of the details.
        for (QAbstractButton* pButton : modal.findChildren<QAbstractButton*>())
            if (pButton->text() != QStringLiteral("OK") && pButton->isVisible()
                && !modal.findChild<QTextEdit*>(QString(), Qt::FindChildrenRecursively)->isVisible())
                pButton->click();
        // The loop above checks for each button whether the details are still hidden. Once a click
        // has opened them, no further button is pressed, so they are not closed again before this
        // picture.
        bSaved = SaveShot(modal, QStringLiteral("skipped-entries-details.png"));
        modal.close();
    });
    // Trimming removes the line break after the last entry, which would show as an empty line in
    // the details.
    m_dialogs.ShowMessageWithDetails(&m_dlg, QStringLiteral("調べられなかった項目が 14 件あります。\n\n…"),
                                     QString::fromUtf8(apptexts::kSkippedEntriesCaption), MessageIcon::Warning,
                                     strDetails.trimmed());
    EXPECT_TRUE(bSaved);
}

TEST_F(ToolkitScreenshots, SecondStartPrompt)
{
    // Shown without a parent, unlike the other boxes of this fixture, as a prompt that does not
    // belong to a main window.
    Shoot(QStringLiteral("second-start-prompt.png"), [&] {
        m_dialogs.AskOkCancel(nullptr, QString::fromUtf8(apptexts::kAlreadyRunning),
                              QString::fromUtf8(apptexts::kAlreadyRunningCaption), MessageIcon::Information);
    });
}

TEST_F(ToolkitScreenshots, SavePicker)
{
    // An older file and a folder give the picker something to list; the suggested name is a full
    // path, so the picker opens in the fixture's tree and not in the current folder.
    m_tree.Write(QStringLiteral("結果.txt"), "old");
    m_tree.MakeFolder(QStringLiteral("写真"));
    Shoot(QStringLiteral("save-picker.png"), [&] {
        m_dialogs.PickSaveFile(&m_dlg, QString::fromUtf8(apptexts::kSaveResultsCaption),
                               m_tree.PathOf(QString::fromUtf8(apptexts::kSaveResultsName)),
                               QString::fromUtf8(apptexts::kSaveResultsFilter));
    });
}

TEST_F(ToolkitScreenshots, FolderPicker)
{
    // One folder is nested, so the picker has a folder with something inside it as well as empty
    // ones.
    for (const char* pszName : {"写真", "写真/旅行", "Backup", "ドキュメント"})
        m_tree.MakeFolder(QString::fromUtf8(pszName));
    Shoot(QStringLiteral("folder-picker.png"), [&] {
        m_dialogs.PickFolder(&m_dlg, QString::fromUtf8(apptexts::kPickFolderTitle), m_tree.Root());
    });
}

} // namespace
