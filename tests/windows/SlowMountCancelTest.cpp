// The window's cancel while its run is stuck in a request that takes
// seconds (a FUSE mount whose every open and read waits 4 s and cannot be
// interrupted): the run ends, stopped, within a second, whether it reads
// through io_uring or file by file.

#include "CBatchReader.h"
#include "CNamedEvent.h"
#include "CPairwickDlg.h"
#include "CPassThroughMount.h"
#include "CScriptedDialogs.h"
#include "CTempTree.h"
#include "ControlIds.h"
#include "RunApart.h"
#include "WindowDriving.h"

#include <QTest>

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;

TEST(SlowMountCancelTest, TheRunEndsStoppedWithinASecondOfTheCancel)
{
    CTempTree source;
    source.WriteFile("a", "the same bytes");
    source.WriteFile("b", "the same bytes");
    CPassThroughMount::Options mountOptions;
    mountOptions.nDelayMs = 4000;
    const CPassThroughMount mount(source.Root(), mountOptions);
    if (!mount.Failure().empty())
        GTEST_SKIP() << "no FUSE mount for a slow request: " << mount.Failure();

    for (const bool bRing : {true, false}) {
        SCOPED_TRACE(bRing ? "io_uring allowed" : "io_uring refused");
        CBatchReader::Allow(bRing);
        CScriptedDialogs dialogs;
        CNamedEvent event(kCancelEventName);
        CPairwickDlg dlg(event, dialogs);
        SetFolder1(dlg, QString::fromStdString(mount.Path().str()));
        dlg.show();
        Click(dlg, MainWindowIds::kDetect);
        ASSERT_TRUE(dlg.IsRunning());
        // The walk takes no time: a second in, the run is inside its first open.
        QTest::qWait(1000);
        ASSERT_TRUE(dlg.IsRunning());

        const auto cancelled = std::chrono::steady_clock::now();
        CNamedEvent(kCancelEventName).Raise();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !dlg.IsRunning(); }, 3000));
        const auto ended = std::chrono::steady_clock::now();
        const auto nMs = std::chrono::duration_cast<std::chrono::milliseconds>(ended - cancelled).count();
        RecordProperty(bRing ? "ms_to_end_with_io_uring" : "ms_to_end_without_io_uring", static_cast<int>(nMs));
        EXPECT_LT(ended - cancelled, 1500ms) << nMs << " ms";
        EXPECT_EQ(StatusText(dlg), QStringLiteral("調査中止"));
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_EQ(dialogs.messages[0].strText, QStringLiteral("中止イベントを検出しました。"));
        EXPECT_FALSE(event.IsRaised()) << "the cancel was taken";
        // The run left behind ends once its requests let go: it may make
        // one more (the read of the file it was opening) before it looks
        // at the cancel again. Nothing of it may outlive the mount.
        EXPECT_TRUE(WaitForRunsLeftBehind(30s));
    }
    CBatchReader::Allow(true);
}

} // namespace
