#include "CDupDetailDlg.h"
#include "CFixtureTree.h"
#include "CNamedEvent.h"
#include "CPairwickDlg.h"
#include "CScriptedDialogs.h"
#include "ControlIds.h"
#include "RunApart.h"
#include "SystemCalls.h"
#include "Texts.h"
#include "WindowDriving.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace {

const QString kStopped = QStringLiteral("調査中止");
const QString kCompleted = QStringLiteral("調査完了");

class RunProtectionTest : public ::testing::Test
{
protected:
    RunProtectionTest() : m_event(kCancelEventName), m_dlg(m_event, m_dialogs)
    {
        m_tree.WritePairs(300, QStringLiteral("many"));
        SetFolder1(m_dlg, m_tree.Root());
        m_dlg.show();
    }

    QAbstractItemView& ResultList() { return *Control<QAbstractItemView>(m_dlg, MainWindowIds::kResultList); }

    // A run that shows a countdown, then sits in a read that does not come
    // back until released, as on a network mount that stopped answering.
    // It sees a cancel only once the read has returned.
    void RunThatBlocks()
    {
        m_dlg.SetRunProcedure([this](IRunHost& host, CCancelSignal& cancel, const RunRequest&, CRunState&) {
            host.SetStatusText("調査 残り 5 ファイル");
            while (!m_bRelease)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (!PollCancel(cancel)) {
                host.SetStatusText(texts::kStatusCompleted);
                return RunOutcome::Completed;
            }
            ReportCancel(host, cancel);
            host.SetStatusText(texts::kStatusStopped);
            return RunOutcome::Cancelled;
        });
    }

    CScriptedDialogs m_dialogs;
    CNamedEvent m_event;
    CPairwickDlg m_dlg;
    CFixtureTree m_tree;
    std::atomic<bool> m_bRelease{false};
};

// The read never comes back while the window closes: the run is left in it
// (it unwinds once the read returns) and the window goes without waiting.
TEST_F(RunProtectionTest, ClosingDuringARunAsksThenStopsItQuietlyAndClosesWithoutWaitingForItsRead)
{
    RunThatBlocks();
    Click(m_dlg, MainWindowIds::kDetect);
    ASSERT_TRUE(m_dlg.IsRunning());

    m_dialogs.bAnswerOk = false;
    m_dlg.close();
    ASSERT_EQ(m_dialogs.questions.size(), 1u);
    EXPECT_EQ(m_dialogs.questions[0].strText, QStringLiteral("調査中です。中止して終了しますか？"));
    EXPECT_TRUE(m_dlg.isVisible()) << "キャンセル: the run goes on";
    EXPECT_TRUE(m_dlg.IsRunning());

    m_dialogs.bAnswerOk = true;
    Click(m_dlg, MainWindowIds::kClose);
    ASSERT_EQ(m_dialogs.questions.size(), 2u);
    // Seen at once, while the run is still in its read.
    EXPECT_EQ(StatusText(m_dlg), kStopped);
    EXPECT_TRUE(m_dlg.isVisible());
    EXPECT_TRUE(m_dlg.IsRunning());

    EXPECT_TRUE(WaitForRunEnd(m_dlg));
    EXPECT_FALSE(m_dlg.isVisible());
    EXPECT_EQ(m_dlg.result(), QDialog::Rejected);
    EXPECT_TRUE(m_dialogs.messages.empty());
    // The stop was this window's own: other instances' runs go on.
    EXPECT_FALSE(m_event.IsRaised());
    m_bRelease = true;
    EXPECT_TRUE(WaitForRunsLeftBehind(std::chrono::seconds(5)));
}

TEST_F(RunProtectionTest, TheCloseBoxDuringARealRunAsksAndStopsIt)
{
    CSlowCalls slow(sys::Call::Read, std::chrono::milliseconds(2));
    CWhen close([&] { return m_dlg.IsRunning(); }, [&] { m_dlg.close(); });
    RunDetect(m_dlg);
    ASSERT_TRUE(close.HasFired());
    EXPECT_EQ(m_dialogs.questions.size(), 1u);
    EXPECT_FALSE(m_dlg.isVisible());
    EXPECT_TRUE(m_dialogs.messages.empty());
}

// A read that blocks holds only the run: the window paints, answers clicks,
// and shows a second start's cancel at once; the run ends stopped, saying
// why, without waiting for the read, and unwinds once the read comes back.
TEST_F(RunProtectionTest, ABlockedReadNeverHoldsTheWindowAndACancelShowsAtOnce)
{
    RunThatBlocks();
    m_dialogs.strPickedFolder = QStringLiteral("/picked");
    Click(m_dlg, MainWindowIds::kDetect);
    EXPECT_TRUE(QTest::qWaitFor([&] { return StatusText(m_dlg) == QStringLiteral("調査 残り 5 ファイル"); }));

    Click(m_dlg, MainWindowIds::kPickFolder1);
    EXPECT_EQ(Control<QLineEdit>(m_dlg, MainWindowIds::kFolder1)->text(), QStringLiteral("/picked"));
    EXPECT_FALSE(m_dlg.grab().isNull());

    m_event.Raise();  // what a second start answered OK does
    EXPECT_TRUE(QTest::qWaitFor([&] { return StatusText(m_dlg) == kStopped; }));

    ASSERT_TRUE(WaitForRunEnd(m_dlg));
    ASSERT_EQ(m_dialogs.messages.size(), 1u);
    EXPECT_EQ(m_dialogs.messages[0].strText, QStringLiteral("中止イベントを検出しました。"));
    EXPECT_EQ(StatusText(m_dlg), kStopped);
    EXPECT_FALSE(m_event.IsRaised());
    EXPECT_TRUE(Control<QPushButton>(m_dlg, MainWindowIds::kDetect)->isEnabled());

    m_bRelease = true;
    EXPECT_TRUE(WaitForRunsLeftBehind(std::chrono::seconds(5)));
    EXPECT_EQ(m_dialogs.messages.size(), 1u) << "nothing of the run left behind reaches the window";
    EXPECT_EQ(StatusText(m_dlg), kStopped);
}

TEST_F(RunProtectionTest, DetectDuringARunIsShownDisabledAndRefused)
{
    QPushButton& detect = *Control<QPushButton>(m_dlg, MainWindowIds::kDetect);
    QLineEdit& folder = *Control<QLineEdit>(m_dlg, MainWindowIds::kFolder1);
    CSlowCalls slow(sys::Call::Read, std::chrono::milliseconds(1));
    bool bEnabledDuringRun = true;
    CWhen detectAgain([&] { return m_dlg.IsRunning(); },
                      [&] {
                          bEnabledDuringRun = detect.isEnabled();
                          // A second run would complain about the empty field.
                          folder.clear();
                          Click(m_dlg, MainWindowIds::kDetect);
                          QTest::mouseClick(&detect, Qt::LeftButton);
                          folder.setFocus();
                          QTest::keyClick(&folder, Qt::Key_Return);
                      });

    RunDetect(m_dlg);

    ASSERT_TRUE(detectAgain.HasFired());
    EXPECT_FALSE(bEnabledDuringRun);
    EXPECT_TRUE(detect.isEnabled());
    EXPECT_TRUE(m_dialogs.messages.empty());
    EXPECT_EQ(StatusText(m_dlg), kCompleted);
    EXPECT_EQ(LinesOf(ResultList()).size(), 300u);
}

// A group line shown during the run opens its group at once, and the run
// goes on while the detail window is open.
TEST_F(RunProtectionTest, ADetailWindowOpenedDuringARunNeitherWaitsForItNorHoldsIt)
{
    // Pairs of sizes of their own: one group at a time, with reads between.
    CFixtureTree tree;
    for (int i = 1; i <= 20; ++i) {
        tree.Write(QStringLiteral("a%1").arg(i), QByteArray(i * 100, 'a'));
        tree.Write(QStringLiteral("sub/b%1").arg(i), QByteArray(i * 100, 'a'));
    }
    SetFolder1(m_dlg, tree.Root());
    CSlowCalls slow(sys::Call::Read, std::chrono::milliseconds(20));
    bool bRunEndedWhileOpen = false;
    CDetailWatcher watcher([&](CDupDetailDlg&) { bRunEndedWhileOpen = WaitForRunEnd(m_dlg); });
    QString strOpened;
    // The walk's own lines (one a file, opening nothing) come first: wait
    // for the first group line.
    CWhen open([&] {
                   const std::vector<TaggedLine> lines = LinesOf(ResultList());
                   return m_dlg.IsRunning() && !lines.empty()
                       && lines[0].strText.startsWith(QStringLiteral("重複ファイル数 "));
               },
               [&] {
                   strOpened = LinesOf(ResultList())[0].strText;
                   DoubleClickRow(ResultList(), 0);
               });

    RunDetect(m_dlg);

    ASSERT_TRUE(open.HasFired());
    ASSERT_EQ(watcher.seen.size(), 1u);
    EXPECT_TRUE(watcher.seen[0].strCaption.contains(QStringLiteral("重複ファイル数 2,")));
    // "重複ファイル数 2：aN" names the pair aN, sub/bN.
    const QString strNumber = strOpened.section(QStringLiteral("：a"), 1);
    const std::vector<TaggedLine> expected = {{QStringLiteral("a") + strNumber, 0}, {QStringLiteral("sub/b") + strNumber, 1}};
    EXPECT_EQ(watcher.seen[0].lines, expected) << strOpened.toStdString();
    EXPECT_TRUE(bRunEndedWhileOpen);
    EXPECT_EQ(StatusText(m_dlg), kCompleted);
    EXPECT_EQ(LinesOf(ResultList()).size(), 20u);
}

// The run's thread goes on only once its box is dismissed, whatever the
// window does meanwhile; everything it did before the box shows with it.
TEST_F(RunProtectionTest, AMessageBoxHoldsTheRunUntilItIsDismissed)
{
    std::atomic<bool> bWentOn{false};
    m_dlg.SetRunProcedure([&](IRunHost& host, CCancelSignal&, const RunRequest&, CRunState&) {
        host.ClearResultList();
        host.AddResultLine("a.txt : 1 バイト", 1);
        host.SetStatusText("調査 残り 2 ファイル");
        host.ShowMessage("読めません", "エラー", MessageIcon::Warning);
        bWentOn = true;
        host.AddResultLine("b.txt : 1 バイト", 2);
        host.SetStatusText(texts::kStatusCompleted);
        return RunOutcome::Completed;
    });
    bool bWentOnWhileShown = true;
    QString strStatusWhileShown;
    size_t nLinesWhileShown = 0;
    m_dialogs.whileMessageShown = [&] {
        // A box runs the window's events while it is open.
        QTest::qWait(300);
        bWentOnWhileShown = bWentOn;
        strStatusWhileShown = StatusText(m_dlg);
        nLinesWhileShown = LinesOf(ResultList()).size();
    };

    RunDetect(m_dlg);

    ASSERT_EQ(m_dialogs.messages.size(), 1u);
    EXPECT_EQ(m_dialogs.messages[0].strText, QStringLiteral("読めません"));
    EXPECT_FALSE(bWentOnWhileShown) << "the run went on while its box was open";
    EXPECT_EQ(strStatusWhileShown, QStringLiteral("調査 残り 2 ファイル"));
    EXPECT_EQ(nLinesWhileShown, 1u);
    EXPECT_TRUE(bWentOn);
    EXPECT_EQ(StatusText(m_dlg), kCompleted);
    EXPECT_EQ(LinesOf(ResultList()).size(), 2u);
}

// Whatever escapes a run, the window says so, shows the run stopped, and
// takes the next run as usual.
TEST_F(RunProtectionTest, AnUnexpectedErrorFromTheRunIsShownAndTheWindowGoesOn)
{
    m_dlg.SetRunProcedure([](IRunHost& host, CCancelSignal&, const RunRequest&, CRunState&) -> RunOutcome {
        host.SetStatusText("調査 残り 3 ファイル");
        throw std::logic_error("unexpected state");
    });
    RunDetect(m_dlg);

    ASSERT_EQ(m_dialogs.messages.size(), 1u);
    EXPECT_EQ(m_dialogs.messages[0].strText,
              QStringLiteral("予期しないエラーのため、調査を中止しました。\nunexpected state"));
    EXPECT_EQ(m_dialogs.messages[0].icon, MessageIcon::Error);
    EXPECT_EQ(StatusText(m_dlg), kStopped);
    EXPECT_TRUE(Control<QPushButton>(m_dlg, MainWindowIds::kDetect)->isEnabled());

    m_dialogs.messages.clear();
    m_dlg.SetRunProcedure(RunDetection);
    RunDetect(m_dlg);
    EXPECT_TRUE(m_dialogs.messages.empty());
    EXPECT_EQ(StatusText(m_dlg), kCompleted);
    EXPECT_EQ(LinesOf(ResultList()).size(), 300u);
}

} // namespace
