#include "BesideThePairwiseProcedure.h"
#include "CBatchReader.h"
#include "CRecordingHost.h"
#include "DetectionRun.h"
#include "PairwiseGrouping.h"
#include "RandomTree.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>

namespace {

// Fewer trees where every memory access (or every access shared between
// threads) is checked: the same kinds of tree, at a tenth of the speed.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr unsigned kSeeds = 150;
#else
constexpr unsigned kSeeds = 400;
#endif

// Raises the cancel signal when the first group line of a run appears, if
// the case asks for it.
void CancelAtFirstGroupLine(CRecordingHost& host, CNamedEvent& event, const bool& bGrouping)
{
    host.m_onAddResultLine = [&host, &event, &bGrouping](const ResultLine&) {
        if (bGrouping && host.m_lines.size() == 1)
            event.Raise();
    };
}

int CountIn(const CString& strStatus)
{
    int nCount = -1;
    return std::sscanf(strStatus.c_str(), "調査 残り %d ファイル", &nCount) == 1 ? nCount : -1;
}

// The engine settles every record of a size class when the class is read,
// ahead of the records' turns, so its countdown may run below the pairwise
// one. It starts and ends the same and never goes up.
void ExpectSameCountdownEnds(const std::vector<CString>& statuses, const std::vector<CString>& oracle)
{
    ASSERT_FALSE(statuses.empty());
    ASSERT_FALSE(oracle.empty());
    EXPECT_EQ(statuses.front(), oracle.front());
    EXPECT_EQ(statuses.back(), oracle.back());
    int nLast = CountIn(statuses.front());
    for (size_t i = 1; i + 1 < statuses.size(); ++i) {
        const int nCount = CountIn(statuses[i]);
        EXPECT_GE(nCount, 0) << statuses[i].str();
        EXPECT_LE(nCount, nLast) << "at status " << i;
        nLast = nCount;
    }
}

// Random trees; the engine's run and the pairwise procedure, fed the same
// walk, must agree on everything the user sees and on the run state left.
TEST(DifferentialTest, EngineAgreesWithThePairwiseProcedure)
{
    CNamedEvent event(kCancelEventName);
    CCancelSignal cancel(event);
    size_t nGroups = 0;
    size_t nLargeGroups = 0;
    size_t nCancels = 0;
    size_t nDeepMembers = 0;
    for (unsigned nSeed = 1; nSeed <= kSeeds; ++nSeed) {
        SCOPED_TRACE(testing::Message() << "seed " << nSeed);
        CTempTree tree;
        const RandomTree randomTree = BuildRandomTree(tree, nSeed);
        const bool bCancel = nSeed % 7 == 0;
        event.Reset();

        CRecordingHost host;
        RunRequest request;
        request.strFolder1 = tree.Path("root");
        request.bIncludeSubfolders = randomTree.bIncludeSubfolders;
        CRunState state;
        // Every result must be the same whether a second thread reads ahead
        // or not, and whether small files are read in batches or one by one.
        request.bSecondThread = nSeed % 2 == 1;
        CBatchReader::Allow(nSeed % 4 < 2);
        CEntryList<FileEntry> walked;
        bool bGrouping = false;
        host.m_onClearResultList = [&](int nClears) {
            if (nClears != 2)
                return;
            CopyEntries(state.m_entries, walked);
            for (const std::string& strDoomed : randomTree.doomed)
                tree.Remove(strDoomed);
            bGrouping = true;
        };
        if (bCancel)
            CancelAtFirstGroupLine(host, event, bGrouping);
        const RunOutcome outcome = RunDetection(host, cancel, request, state);
        ASSERT_TRUE(bGrouping);
        // Files removed after the walk cannot be opened: the run says so.
        ASSERT_TRUE(outcome == RunOutcome::Completed || outcome == RunOutcome::CompletedWithSkips
                    || outcome == RunOutcome::Cancelled);

        CRecordingHost oracleHost;
        CRunState oracle;
        PrepareOracle(state, walked, oracle);
        if (bCancel)
            CancelAtFirstGroupLine(oracleHost, event, bGrouping);
        oracleHost.SetStatusText(GroupDuplicatesPairwise(oracleHost, cancel, oracle));

        EXPECT_EQ(GroupTable(state), GroupTable(oracle));
        EXPECT_EQ(host.m_lines, oracleHost.m_lines);
        ExpectSameCountdownEnds(host.m_statuses, oracleHost.m_statuses);
        EXPECT_EQ(host.m_messages, oracleHost.m_messages);
        EXPECT_EQ(host.m_nRemoveEnabled, oracleHost.m_nRemoveEnabled);
        EXPECT_EQ(Records(*state.m_pFolders, state.m_entries), Records(*oracle.m_pFolders, oracle.m_entries)) << "records left in the work list";
        if (HasFailure())
            break;

        nGroups += static_cast<size_t>(oracle.m_nGroupCount);
        for (const auto& group : GroupTable(oracle))
            nLargeGroups += group.size() >= 3 ? 1 : 0;
        for (int g = 0; g < oracle.m_nGroupCount; ++g)
            for (int i = 0; i < oracle.m_groups[g].GetCount(); ++i)
                nDeepMembers += oracle.m_groups.Folders().FullPathOf(*oracle.m_groups[g].GetAt(i)).GetLength() >= PATH_MAX;
        nCancels += oracleHost.m_messages.size();
    }
    // The trees must be worth comparing: many groups, some big, some cancels.
    EXPECT_GT(nGroups, 2 * kSeeds);
    EXPECT_GT(nLargeGroups, kSeeds / 4);
    EXPECT_GT(nCancels, kSeeds / 20);
    EXPECT_GT(nDeepMembers, kSeeds / 20) << "group members whose paths are longer than PATH_MAX";
    CBatchReader::Allow(true);
    std::printf("%zu groups, %zu of three or more, %zu cancels, %zu members past PATH_MAX\n", nGroups, nLargeGroups,
                nCancels, nDeepMembers);
}

} // namespace
