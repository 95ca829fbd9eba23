#include "CFixtureTree.h"
#include "CNamedEvent.h"
#include "CPairwickDlg.h"
#include "CScriptedDialogs.h"
#include "ControlIds.h"
#include "ProgramRun.h"
#include "RunApart.h"
#include "WindowDriving.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

const QString kPrompt = QStringLiteral(
    "asked: すでに起動中されています|処理中の場合は、実行停止イベントを発行できます。\n停止させるには、「ＯＫ」を選択してください。");

// Starts the program a second time and waits until that start has ended.
QString StartAgain(const char* pszAnswer)
{
    const ProgramResult probe = RunProgram({PAIRWICK_START_PROBE, pszAnswer}, std::chrono::seconds(30));
    EXPECT_TRUE(probe.bEnded);
    EXPECT_EQ(probe.nExitCode, 0);
    return probe.strOutput;
}

bool IsGrouping(CPairwickDlg& dlg)
{
    const QString strStatus = StatusText(dlg);
    return dlg.IsRunning() && strStatus.startsWith(QStringLiteral("調査 残り "))
        && strStatus != QStringLiteral("調査 残り 0 ファイル");
}

class SecondStartTest : public ::testing::Test
{
protected:
    SecondStartTest() : m_event(kCancelEventName), m_dlg(m_event, m_dialogs)
    {
        SetFolder1(m_dlg, m_tree.Root());
        m_dlg.show();
    }

    CScriptedDialogs m_dialogs;
    CNamedEvent m_event;
    CPairwickDlg m_dlg;
    CFixtureTree m_tree;
};

TEST_F(SecondStartTest, AnsweredOkWhileDetectingStopsTheRun)
{
    m_tree.WritePairs(2000);
    // The run must still be going when the probe, a program of its own,
    // has started and answered.
    CSlowCalls slow(sys::Call::Read, std::chrono::milliseconds(2));
    QString strProbeOutput;
    CWhen secondStart([&] { return IsGrouping(m_dlg); }, [&] { strProbeOutput = StartAgain("ok"); });

    RunDetect(m_dlg);

    ASSERT_TRUE(secondStart.HasFired());
    EXPECT_EQ(strProbeOutput, kPrompt + QLatin1Char('\n'));
    ASSERT_EQ(m_dialogs.messages.size(), 1u);
    EXPECT_EQ(m_dialogs.messages[0].strText, QStringLiteral("中止イベントを検出しました。"));
    EXPECT_EQ(m_dialogs.messages[0].strCaption, QStringLiteral("中止イベント"));
    EXPECT_EQ(StatusText(m_dlg), QStringLiteral("調査中止"));
    // A stopped run may still be unwinding on its own thread, inside a read
    // the slowing hook delays: the hook must outlive it.
    EXPECT_TRUE(WaitForRunsLeftBehind(std::chrono::seconds(10)));
}

TEST_F(SecondStartTest, AnsweredOkWhileIdleDoesNotStopTheNextRun)
{
    m_tree.WritePairs(20);

    EXPECT_EQ(StartAgain("ok"), kPrompt + QLatin1Char('\n'));
    EXPECT_TRUE(m_event.IsRaised());
    RunDetect(m_dlg);

    EXPECT_TRUE(m_dialogs.messages.empty());
    EXPECT_EQ(StatusText(m_dlg), QStringLiteral("調査完了"));
    EXPECT_EQ(LinesOf(*Control<QAbstractItemView>(m_dlg, MainWindowIds::kResultList)).size(), 20u);
}

TEST_F(SecondStartTest, AnsweredCancelOpensAWindowOfItsOwn)
{
    EXPECT_EQ(StartAgain("cancel"), QStringLiteral("window shown\n") + kPrompt + QLatin1Char('\n'));
    EXPECT_FALSE(m_event.IsRaised());
}

TEST_F(SecondStartTest, FirstStartAsksNothing)
{
    m_dlg.hide();
    EXPECT_EQ(StartAgain("ok"), QStringLiteral("window shown\n"));
}

} // namespace

namespace {

// When the user's folders for the cancel signal lie where other users can
// write, there is no signal of the user's own: the window says so once,
// and its runs go on without it.
TEST(NoPrivateFolder, TheWindowSaysOnceThatASecondStartCannotStopItsRuns)
{
    // A shared folder, where someone else has taken the name "pairwick"
    // (here a plain file: no other user can be had in a test).
    QTemporaryDir shared;
    ASSERT_EQ(chmod(QFile::encodeName(shared.path()).constData(), 01777), 0);
    QFile squatter(shared.filePath(QStringLiteral("pairwick")));
    ASSERT_TRUE(squatter.open(QIODevice::WriteOnly));
    squatter.close();
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray cache = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(shared.path()));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(shared.path()));
    CNamedEvent event(kCancelEventName);
    qputenv("XDG_RUNTIME_DIR", runtime);
    cache.isNull() ? qunsetenv("XDG_CACHE_HOME") : qputenv("XDG_CACHE_HOME", cache);
    ASSERT_FALSE(event.IsValid());

    CScriptedDialogs dialogs;
    CPairwickDlg dlg(event, dialogs);
    CFixtureTree tree;
    tree.WritePairs(2);
    SetFolder1(dlg, tree.Root());
    dlg.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogs.messages.empty(); }));
    EXPECT_EQ(dialogs.messages[0].strText,
              QStringLiteral("キャッシュフォルダが他のユーザーも書き込める場所にあるため、中止イベントを用意できませんでした。\n"
                             "このウィンドウの調査は、もう一度起動して中止することができません。"));
    EXPECT_EQ(dialogs.messages[0].icon, MessageIcon::Warning);

    dialogs.messages.clear();
    dlg.hide();
    dlg.show();
    RunDetect(dlg);
    EXPECT_TRUE(dialogs.messages.empty()) << "said once only";
    EXPECT_EQ(StatusText(dlg), QStringLiteral("調査完了"));
}

} // namespace
