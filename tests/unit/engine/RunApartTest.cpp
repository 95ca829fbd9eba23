// A run on a thread of its own: what the host sees of a run that ends by
// itself is exactly what it sees of the same run made in place, and a run
// stuck where no cancel reaches it is left behind within the grace, with
// the cancel said once and the groups it had handed over kept.

#include "CRecordingHost.h"
#include "CTempTree.h"
#include "DetectionRun.h"
#include "RunApart.h"
#include "TestRecords.h"
#include "Texts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>

namespace {

using namespace std::chrono_literals;

const ShownMessage kCancelMessage{texts::kCancelDetected, texts::kCancelCaption, MessageIcon::Warning};

TEST(RunApartTest, ARunThatEndsByItselfShowsWhatItWouldHaveShownInPlace)
{
    CTempTree tree;
    tree.WriteFile("a1", "ten bytes!");
    tree.WriteFile("a2", "ten bytes!");
    tree.WriteFile("sub/b1", "twenty bytes, twenty");
    tree.WriteFile("sub/b2", "twenty bytes, twenty");
    tree.WriteFile("sub/odd", "twenty bytes, other!");
    const std::atomic<bool> bNoCancel{false};

    RunRequest request;
    request.strFolder1 = tree.Root();
    // The countdown is exact with one thread; a second reads as it goes.
    request.bSecondThread = false;

    CRecordingHost inPlaceHost;
    CRunState inPlaceState;
    CCancelSignal inPlaceCancel(bNoCancel);
    const RunOutcome inPlace = RunDetection(inPlaceHost, inPlaceCancel, request, inPlaceState);

    CRecordingHost host;
    auto pState = std::make_shared<CRunState>();
    const CRunState* pBefore = pState.get();
    CCancelSignal cancel(bNoCancel);
    EXPECT_EQ(RunApart(host, cancel, request, pState), inPlace);

    EXPECT_EQ(pState.get(), pBefore) << "a run that ended keeps the host's state";
    EXPECT_EQ(pState->m_nGroupCount, 2);
    EXPECT_EQ(host.m_allLines, inPlaceHost.m_allLines);
    EXPECT_EQ(host.m_statuses, inPlaceHost.m_statuses);
    EXPECT_EQ(host.m_messages, inPlaceHost.m_messages);
    EXPECT_EQ(host.m_nWaitCursorDepth, 0);
    EXPECT_EQ(RunsLeftBehind(), 0);
}

TEST(RunApartTest, AnExceptionOfTheRunReachesTheCaller)
{
    CRecordingHost host;
    auto pState = std::make_shared<CRunState>();
    const std::atomic<bool> bNoCancel{false};
    CCancelSignal cancel(bNoCancel);
    const RunProcedure throwing = [](IRunHost&, CCancelSignal&, const RunRequest&, CRunState&) -> RunOutcome {
        throw std::runtime_error("from the run");
    };
    EXPECT_THROW(RunApart(host, cancel, RunRequest(), pState, throwing), std::runtime_error);
}

// A run that hands over one group, then sits in a request that ignores
// the cancel until the test lets it go; whether it had seen the cancel and
// said so before it got stuck (stuck while unwinding) or not.
TEST(RunApartTest, ARunStuckInARequestIsLeftBehindAndTheCancelIsSaidOnce)
{
    for (const bool bReportsFirst : {false, true}) {
        SCOPED_TRACE(bReportsFirst ? "stuck after saying it stopped" : "stuck before it saw the cancel");
        std::promise<void> requestEnds;
        std::shared_future<void> requestEnded = requestEnds.get_future().share();
        std::promise<void> stuck;
        const RunProcedure run = [requestEnded, &stuck, bReportsFirst](IRunHost& host, CCancelSignal& cancel,
                                                                      const RunRequest&, CRunState& state) {
            CWaitCursor waitCursor(host);
            state.m_groups.Reset(state.m_pFolders);
            CEntryList<FileEntry>& group = state.m_groups[0];
            group.AddTail(MakeRecord(*state.m_pFolders, "", "a1", 10));
            group.AddTail(MakeRecord(*state.m_pFolders, "", "a2", 10));
            state.m_nGroupCount = 1;
            state.m_bGroupLinesShown = true;
            host.AddGroupLine("重複ファイル数 2：a1", 0, group, state.m_groups.FoldersPtr());
            if (bReportsFirst) {
                while (!PollCancel(cancel))
                    std::this_thread::sleep_for(1ms);
                ReportCancel(host, cancel);
            }
            stuck.set_value();
            requestEnded.wait();
            // Back from the request: the run goes on with what it owns.
            state.m_groups[1].AddTail(MakeRecord(*state.m_pFolders, "", "b1", 20));
            host.SetStatusText("too late");
            return PollCancel(cancel) ? RunOutcome::Cancelled : RunOutcome::Completed;
        };

        CRecordingHost host;
        auto pState = std::make_shared<CRunState>();
        const std::weak_ptr<CRunState> pRunState = pState;
        std::atomic<bool> bCancel{false};
        CCancelSignal cancel(bCancel);
        std::thread canceller([&] {
            if (!bReportsFirst)
                stuck.get_future().wait();
            bCancel = true;
        });
        const auto started = std::chrono::steady_clock::now();
        const RunOutcome outcome = RunApart(host, cancel, RunRequest(), pState, run);
        const auto answered = std::chrono::steady_clock::now() - started;
        canceller.join();

        EXPECT_EQ(outcome, RunOutcome::Cancelled);
        EXPECT_LT(answered, kGrace + 500ms);
        EXPECT_EQ(host.m_messages, std::vector<ShownMessage>{kCancelMessage});
        ASSERT_FALSE(host.m_statuses.empty());
        EXPECT_EQ(host.m_statuses.back(), CString(texts::kStatusStopped));
        EXPECT_EQ(host.m_nWaitCursorDepth, 0);
        EXPECT_EQ(RunsLeftBehind(), 1);
        // The host's state is a new one with a copy of the group handed over.
        EXPECT_NE(pState.get(), pRunState.lock().get());
        ASSERT_EQ(pState->m_nGroupCount, 1);
        const CEntryList<FileEntry>* pGroup = pState->FindGroupForTag(0);
        ASSERT_NE(pGroup, nullptr);
        ASSERT_EQ(pGroup->GetCount(), 2);
        EXPECT_EQ(RelativePath(pState->m_groups.Folders(), *pGroup->GetAt(1)), "a2");

        requestEnds.set_value();
        ASSERT_TRUE(WaitForRunsLeftBehind(5s));
        EXPECT_EQ(host.m_statuses.back(), CString(texts::kStatusStopped)) << "nothing of the run reaches the host now";
        EXPECT_EQ(pState->m_nGroupCount, 1);
        pState.reset();
        EXPECT_TRUE(pRunState.expired()) << "the run's own state went with it";
    }
}

} // namespace
