#include "CBatchReader.h"
#include "CNamedEvent.h"
#include "CRecordingHost.h"
#include "ChildProcess.h"
#include "CTempTree.h"
#include "CancelSignal.h"
#include "DetectionRun.h"
#include "FolderWalk.h"
#include "PairwiseGrouping.h"
#include "ResourceLimits.h"
#include "SystemCalls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <random>
#include <sys/resource.h>
#include <unistd.h>

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kFoldersPerParent = 60;
#else
constexpr int kFoldersPerParent = 340;
#endif

// Under AddressSanitizer the run shares its descriptors with the
// sanitizer's own (its reports, its leak check at the end).
#if defined(__SANITIZE_ADDRESS__)
constexpr int kSmallestLimit = 16;
#else
constexpr int kSmallestLimit = 1;
#endif

// Sizes on both sides of every block boundary the reading has: the first
// block, the largest file read whole, the smallest and the largest later
// block.
constexpr uint64_t kSizes[] = {1,     2,     100,   4095,  4096,  4097,   16383,  16384,  16385,
                               65535, 65536, 65537, 262143, 262144, 262145};

std::string Content(uint64_t nSize, unsigned nKind)
{
    std::string bytes = PatternBytes(static_cast<size_t>(nSize), static_cast<unsigned>(nSize % 7));
    // Kinds 1 and 2 differ from kind 0 only in their last byte or their
    // first: bytes that only a whole read tells apart.
    if (nKind == 1)
        bytes.back() = static_cast<char>(bytes.back() ^ 0x5A);
    else if (nKind == 2)
        bytes.front() = static_cast<char>(bytes.front() ^ 0x5A);
    else if (nKind >= 3)
        bytes = PatternBytes(static_cast<size_t>(nSize), 100 + nKind);
    return bytes;
}

// Thousands of folders, each with the same two names; sizes at every block
// boundary, few contents per size; a class of more files than can be held
// side by side at the first block, most of them identical, and one too
// large to hold at its later blocks.
void BuildLargeTree(CTempTree& tree, unsigned nSeed)
{
    std::mt19937 random(nSeed);
    for (int nParent = 0; nParent < 6; ++nParent) {
        for (int nFolder = 0; nFolder < kFoldersPerParent; ++nFolder) {
            const std::string strFolder = "root/p" + std::to_string(nParent) + "/f" + std::to_string(nFolder) + "/";
            for (const char* pszName : {"x.bin", "y.bin"}) {
                // Mostly small: large sizes are few, as on a real disk.
                const size_t nSizeIndex = random() % 4 == 0 ? random() % std::size(kSizes) : random() % 9;
                tree.WriteFile(strFolder + pszName, Content(kSizes[nSizeIndex], static_cast<unsigned>(random() % 5)));
            }
        }
    }
    const std::string strWide = Content(16383, 0);
    for (int i = 0; i < 530; ++i)
        tree.WriteFile("root/wide/w" + std::to_string(i), i % 53 == 1 ? Content(16383, 1) : strWide);
    const std::string strLong = Content(65537, 0);
    for (int i = 0; i < 140; ++i)
        tree.WriteFile("root/long/l" + std::to_string(i), i % 14 == 1 ? Content(65537, 1) : strLong);
}

// A run's groups as text: one line a member, "group<TAB>subpath/name".
std::string GroupText(const CRunState& state)
{
    std::string text;
    for (int g = 0; g < state.m_nGroupCount; ++g) {
        const CEntryList<FileEntry>* pGroup = state.m_groups.Find(g);
        for (int i = 0; pGroup && i < pGroup->GetCount(); ++i)
            text += std::to_string(g) + '\t' + state.m_groups.Folders().RelativePathOf(*pGroup->GetAt(i)).str() + '\n';
    }
    return text;
}

std::string OracleGroups(const CString& strRoot)
{
    CNamedEvent event(kCancelEventName);
    CCancelSignal cancel(event);
    CRecordingHost host;
    CRunState state;
    state.m_strFolder = strRoot;
    state.m_pFolders = std::make_shared<CFolderTable>(strRoot);
    EXPECT_TRUE(WalkFolder(host, cancel, *state.m_pFolders, true, state.m_entries, state.m_skipped, false));
    RemoveZeroSizeEntries(state.m_entries);
    state.m_groups.Reset(state.m_pFolders);
    GroupDuplicatesPairwise(host, cancel, state);
    return GroupText(state);
}

enum class Ring { Used, Refused, WorkersFail, WaitBreaks, SubmitFails };

struct Mode
{
    const char* pszName;
    int nDescriptors;  // more than are open when the run starts; 0: no limit of ours
    bool bSecondThread;
    Ring ring;
};

sys::FaultHook RingFaults(Ring ring)
{
    auto nCalls = std::make_shared<int>(0);
    return [ring, nCalls](sys::Call call, const char*) {
        switch (ring) {
        case Ring::Refused: return call == sys::Call::RingSetUp ? ENOSYS : 0;
        case Ring::WorkersFail: return call == sys::Call::RingResult ? ECANCELED : 0;
        case Ring::WaitBreaks: return call == sys::Call::RingWait && ++*nCalls == 7 ? EBADF : 0;
        case Ring::SubmitFails: return call == sys::Call::RingSubmit && ++*nCalls == 5 ? EBUSY : 0;
        case Ring::Used: return 0;
        }
        return 0;
    };
}

// The run in a process of its own, whose descriptor limit cannot be lifted
// again: what it left, as the outcome and the groups, written to a pipe.
std::string RunInChild(const CString& strRoot, const Mode& mode)
{
    ChildReport report = RunInChildProcess([&] {
        if (mode.nDescriptors > 0) {
            const rlim_t nLimit = static_cast<rlim_t>(CountOpenDescriptors() + mode.nDescriptors);
            const rlimit limit{nLimit, nLimit};
            setrlimit(RLIMIT_NOFILE, &limit);
        }
        sys::CFaultScope faults(RingFaults(mode.ring));
        CNamedEvent event(kCancelEventName);
        CCancelSignal cancel(event);
        CRecordingHost host;
        RunRequest request;
        request.strFolder1 = strRoot;
        request.bSecondThread = mode.bSecondThread;
        CRunState state;
        const RunOutcome outcome = RunDetection(host, cancel, request, state);
        return "outcome " + std::to_string(static_cast<int>(outcome)) + ", skipped "
            + std::to_string(state.m_skipped.GetCount()) + "\n" + GroupText(state);
    });
    if (report.nExitStatus != 0)
        report.text += "child ended with status " + std::to_string(report.nExitStatus);
    return report.text;
}

// Big trees of repeated names, every size boundary, classes too large to
// hold side by side, read under tight descriptor limits, on one thread and
// two, with io_uring used, refused, or failing in each way it can: every
// run completes and gives the pairwise procedure's groups.
TEST(LargeTreeDifferentialTest, EveryLimitThreadAndRingFaultGivesThePairwiseGroups)
{
    const Mode modes[] = {
        {"no limit, two threads", 0, true, Ring::Used},
        {"no limit, one thread, io_uring refused", 0, false, Ring::Refused},
        {"6 descriptors, one thread", 6, false, Ring::Used},
        {"8 descriptors, two threads", 8, true, Ring::Used},
        {"16 descriptors, two threads, io_uring refused", 16, true, Ring::Refused},
        {"32 descriptors, one thread", 32, false, Ring::Used},
        {"64 descriptors, two threads, workers cannot start", 64, true, Ring::WorkersFail},
        {"100 descriptors, one thread, a wait breaks", 100, false, Ring::WaitBreaks},
        // Enough for two batches in flight at once, not for every folder.
        {"400 descriptors, two threads", 400, true, Ring::Used},
        {"no limit, two threads, a submission fails", 0, true, Ring::SubmitFails},
        {"no limit, one thread, workers cannot start", 0, false, Ring::WorkersFail},
    };
    for (unsigned nSeed = 1; nSeed <= 2; ++nSeed) {
        CTempTree tree;
        BuildLargeTree(tree, nSeed);
        const CString strRoot = tree.Path("root");
        const std::string strExpected = "outcome " + std::to_string(static_cast<int>(RunOutcome::Completed))
            + ", skipped 0\n" + OracleGroups(strRoot);
        ASSERT_GT(std::count(strExpected.begin(), strExpected.end(), '\n'), 1000) << "a tree worth comparing";
        for (const Mode& mode : modes) {
            if (mode.nDescriptors > 0 && mode.nDescriptors < kSmallestLimit)
                continue;
            SCOPED_TRACE(testing::Message() << "seed " << nSeed << ", " << mode.pszName);
            EXPECT_EQ(RunInChild(strRoot, mode), strExpected);
            if (HasFailure())
                return;
        }
    }
}

} // namespace
