#include "BesideThePairwiseProcedure.h"
#include "CBatchReader.h"
#include "CRecordingHost.h"
#include "DetectionRun.h"
#include "PairwiseGrouping.h"
#include "RandomTree.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr unsigned kSeeds = 80;
#else
constexpr unsigned kSeeds = 240;
#endif

// How the two folders of a pair lie to each other.
enum class PairKind
{
    Apart,          // root, and "outside" beside it (hard links and copies across)
    SecondInside,   // root, and one of its folders
    FirstInside,    // one of root's folders, and root
    ThroughALink,   // root, and a link (outside root) to one of its folders
};

struct FolderPair
{
    PairKind kind;
    std::string strFolder1;
    std::string strFolder2;  // relative to the temp tree
};

FolderPair PickPair(CTempTree& tree, const RandomTree& randomTree, unsigned nSeed)
{
    const auto kind = static_cast<PairKind>(nSeed % 4);
    // A folder inside root other than root itself, when there is one.
    const std::vector<std::string>& folders = randomTree.folders;
    const std::string strInner = folders.size() > 1 ? folders[1 + (nSeed / 4) % (folders.size() - 1)] : "outside";
    switch (kind) {
    case PairKind::Apart:
        return {kind, "root", "outside"};
    case PairKind::SecondInside:
        return {kind, "root", strInner};
    case PairKind::FirstInside:
        return {kind, strInner, "root"};
    case PairKind::ThroughALink:
        // A link needs a target the system can store.
        if (tree.Path(strInner).GetLength() >= 4000)
            return {PairKind::SecondInside, "root", strInner};
        tree.MakeSymlink(tree.Path(strInner).str(), "via");
        return {kind, "root", "via"};
    }
    return {kind, "root", "outside"};
}

std::string RealPathOf(const CString& strPath)
{
    char szReal[PATH_MAX];
    return realpath(strPath.c_str(), szReal) ? std::string(szReal) : std::string();
}

// Every file the walk kept is kept once, whichever way it was reached; the
// number of those that the outer folder's walk reached too, and that went
// to the inner folder's side.
size_t CountReachedThroughBoth(const CFolderTable& folders, const CEntryList<FileEntry>& walked,
                               const FolderPair& pair, bool bRecurse1, bool bRecurse2)
{
    const std::string strReal1 = RealPathOf(folders.RootOf(CFolderTable::kRoot)) + "/";
    const std::string strReal2 = RealPathOf(folders.RootOf(folders.GetCount() - 1)) + "/";
    std::set<std::string> seen;
    size_t nBoth = 0;
    for (int i = 0; i < walked.GetCount(); ++i) {
        const FileEntry& entry = *walked.GetAt(i);
        // The folder may be past PATH_MAX: compare only those that are not.
        const std::string strFolder = RealPathOf(folders.FolderPathOf(entry.nFolder));
        if (strFolder.empty())
            continue;
        const std::string strReal = strFolder + "/" + entry.pszName;
        EXPECT_TRUE(seen.insert(strReal).second) << strReal << " kept twice";
        const int nSide = folders.SideOf(entry);
        const bool bInner = pair.kind == PairKind::FirstInside ? nSide == 1 && bRecurse2 && strReal.starts_with(strReal2)
                                                               : nSide == 2 && bRecurse1 && strReal.starts_with(strReal1);
        nBoth += pair.kind != PairKind::Apart && bInner ? 1 : 0;
    }
    return nBoth;
}

// Random pairs of trees; the engine's two-folder run and the pairwise
// procedure over the same walk agree on the groups across the folders, on
// the files of folder 2 with no copy in folder 1, and on what the user sees.
TEST(TwoFolderDifferentialTest, EngineAgreesWithThePairwiseProcedure)
{
    CNamedEvent event(kCancelEventName);
    CCancelSignal cancel(event);
    size_t nGroups = 0;
    size_t nOnlyIn2 = 0;
    size_t nNestedDropped = 0;
    size_t nCancels = 0;
    for (unsigned nSeed = 1; nSeed <= kSeeds; ++nSeed) {
        SCOPED_TRACE(testing::Message() << "seed " << nSeed);
        CTempTree tree;
        const RandomTree randomTree = BuildRandomTree(tree, nSeed, 40);
        const FolderPair pair = PickPair(tree, randomTree, nSeed);
        SCOPED_TRACE(pair.strFolder1 + " | " + pair.strFolder2);
        const bool bCancel = nSeed % 7 == 0;
        event.Reset();

        CRecordingHost host;
        RunRequest request;
        request.strFolder1 = tree.Path(pair.strFolder1);
        request.strFolder2 = tree.Path(pair.strFolder2);
        request.bIncludeSubfolders = randomTree.bIncludeSubfolders;
        request.bIncludeSubfolders2 = nSeed % 5 != 0;
        request.bSecondThread = nSeed % 2 == 1;
        CRunState state;
        CBatchReader::Allow(nSeed % 4 < 2);
        CEntryList<FileEntry> walked;
        bool bGrouping = false;
        // A cancel at the first group line; the line of the files only in
        // folder 2 comes after the last check.
        host.m_onAddResultLine = [&](const ResultLine& line) {
            if (bCancel && bGrouping && host.m_lines.size() == 1 && line.nTag != CRunState::kOnlyIn2Tag)
                event.Raise();
        };
        host.m_onClearResultList = [&](int nClears) {
            if (nClears != 2)
                return;
            CopyEntries(state.m_entries, walked);
            for (const std::string& strDoomed : randomTree.doomed)
                tree.Remove(strDoomed);
            bGrouping = true;
        };
        const RunOutcome outcome = RunDetection(host, cancel, request, state);
        ASSERT_TRUE(bGrouping) << host.m_messages.size();
        ASSERT_TRUE(outcome == RunOutcome::Completed || outcome == RunOutcome::CompletedWithSkips
                    || outcome == RunOutcome::Cancelled);

        CRecordingHost oracleHost;
        CRunState oracle;
        PrepareOracle(state, walked, oracle);
        event.Reset();
        oracleHost.m_onAddResultLine = [&](const ResultLine& line) {
            if (bCancel && oracleHost.m_lines.size() == 1 && line.nTag != CRunState::kOnlyIn2Tag)
                event.Raise();
        };
        oracleHost.SetStatusText(GroupDuplicatesPairwise(oracleHost, cancel, oracle));

        EXPECT_EQ(GroupPaths(state), GroupPaths(oracle));
        EXPECT_EQ(PathsOf(state.m_groups.Folders(), state.m_onlyIn2), PathsOf(oracle.m_groups.Folders(), oracle.m_onlyIn2));
        EXPECT_EQ(host.m_lines, oracleHost.m_lines);
        EXPECT_EQ(host.m_statuses.back(), oracleHost.m_statuses.back());
        EXPECT_EQ(host.m_messages, oracleHost.m_messages);
        EXPECT_EQ(host.m_nRemoveEnabled, oracleHost.m_nRemoveEnabled);
        // Each group holds folder 1's members first, then folder 2's.
        for (int g = 0; g < state.m_nGroupCount; ++g) {
            const CEntryList<FileEntry>& group = *state.m_groups.Find(g);
            const CFolderTable& folders = state.m_groups.Folders();
            EXPECT_EQ(folders.SideOf(*group.GetAt(0)), 1);
            EXPECT_EQ(folders.SideOf(*group.GetAt(group.GetCount() - 1)), 2);
            for (int i = 1; i < group.GetCount(); ++i)
                EXPECT_LE(folders.SideOf(*group.GetAt(i - 1)), folders.SideOf(*group.GetAt(i)));
        }
        if (HasFailure())
            break;

        nGroups += static_cast<size_t>(oracle.m_nGroupCount);
        nOnlyIn2 += static_cast<size_t>(oracle.m_onlyIn2.GetCount());
        nCancels += oracleHost.m_messages.size();
        nNestedDropped += CountReachedThroughBoth(*state.m_pFolders, walked, pair, randomTree.bIncludeSubfolders,
                                                  request.bIncludeSubfolders2) > 0;
    }
    EXPECT_GT(nGroups, kSeeds / 2);
    EXPECT_GT(nOnlyIn2, kSeeds);
    EXPECT_GT(nCancels, kSeeds / 20);
    EXPECT_GT(nNestedDropped, kSeeds / 8) << "runs in which files reached through both folders were kept once";
    CBatchReader::Allow(true);
    std::printf("%zu groups across, %zu files only in folder 2, %zu cancels, %zu runs over nested folders\n", nGroups,
                nOnlyIn2, nCancels, nNestedDropped);
}

} // namespace
