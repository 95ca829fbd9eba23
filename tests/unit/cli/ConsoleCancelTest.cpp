// A cancel while the run is stuck in a request that takes seconds (a FUSE
// mount whose every open and read waits 4 s and cannot be interrupted):
// the console's run says it was stopped, with status 3, within a second,
// whether the run reads through io_uring or file by file.

#include "CBatchReader.h"
#include "CPassThroughMount.h"
#include "CTempTree.h"
#include "ConsoleOutput.h"
#include "ConsoleRun.h"
#include "RunApart.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

struct CancelledRun
{
    int nExit = 0;
    std::chrono::milliseconds toEnd{}; // from the cancel to the run's return
    std::string strOut;
    std::string strErr;
};

// Runs the console on strFolder and raises its cancel nAfter in.
CancelledRun RunAndCancelAfter(std::string strFolder, std::chrono::milliseconds nAfter)
{
    std::vector<char*> argv = {const_cast<char*>("pairwick-cli"), strFolder.data(), nullptr};
    std::FILE* pOut = std::tmpfile();
    std::FILE* pErr = std::tmpfile();
    if (!pOut || !pErr)
        throw std::runtime_error("no temporary file for the console's output");
    std::atomic<bool> bEnd{false};
    std::chrono::steady_clock::time_point cancelled;
    std::thread canceller([&] {
        std::this_thread::sleep_for(nAfter);
        cancelled = std::chrono::steady_clock::now();
        bEnd = true;
    });
    CancelledRun run;
    run.nExit = RunConsole(2, argv.data(), bEnd, pOut, pErr);
    const auto ended = std::chrono::steady_clock::now();
    canceller.join();
    run.toEnd = std::chrono::duration_cast<std::chrono::milliseconds>(ended - cancelled);
    run.strOut = ReadBack(pOut);
    run.strErr = ReadBack(pErr);
    return run;
}

TEST(ConsoleCancelTest, ACancelIsAnsweredWithinASecondWhileARequestTakesFour)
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
        // The walk takes no time: a second in, the run is inside its first open.
        const CancelledRun run = RunAndCancelAfter(mount.Path().str(), 1s);

        EXPECT_EQ(run.nExit, 3);
        RecordProperty(bRing ? "ms_to_end_with_io_uring" : "ms_to_end_without_io_uring",
                       static_cast<int>(run.toEnd.count()));
        EXPECT_LT(run.toEnd, 1s) << run.toEnd.count() << " ms";
        EXPECT_EQ(run.strErr, "中止イベント: 中止イベントを検出しました。\n");
        EXPECT_EQ(run.strOut, "");
        // The run left behind ends once its requests let go: it may make
        // one more (the read of the file it was opening) before it looks
        // at the cancel again. Nothing of it may outlive the mount.
        EXPECT_TRUE(WaitForRunsLeftBehind(30s));
    }
    CBatchReader::Allow(true);
}

// Many files on a mount where every request takes a second: a cancel comes
// while their reads are in flight together, and is answered within a
// second all the same; the reads still going end with the run left behind.
TEST(ConsoleCancelTest, ACancelIsAnsweredWithinASecondWhileManyReadsAreInFlight)
{
    CTempTree source;
    for (int i = 0; i < 40; ++i)
        source.WriteFile("f" + std::to_string(i), "the same bytes");
    CPassThroughMount::Options mountOptions;
    mountOptions.bDirectIo = true;
    mountOptions.nDelayMs = 1000;
    const CPassThroughMount mount(source.Root(), mountOptions);
    if (!mount.Failure().empty())
        GTEST_SKIP() << "no FUSE mount for a slow request: " << mount.Failure();

    // The opens take the first second; the first blocks are asked for next.
    const CancelledRun run = RunAndCancelAfter(mount.Path().str(), 1500ms);

    EXPECT_EQ(run.nExit, 3);
    RecordProperty("ms_to_end", static_cast<int>(run.toEnd.count()));
    EXPECT_LT(run.toEnd, 1s) << run.toEnd.count() << " ms";
    EXPECT_EQ(run.strOut, "");
    EXPECT_TRUE(WaitForRunsLeftBehind(30s));
}

} // namespace
