/*
 * Checks filtered duplicate detection against a second reading of the same rules, over trees and
 * filters drawn from a seed. Each pattern comes as a pair: its text goes to the engine, its
 * hand-written predicate to a plain directory listing made here. For every seed the engine runs
 * once, and a copy of its entries, taken during the run, is compared with that listing. The same
 * copy is then grouped by the pairwise procedure, whose groups must equal the engine's. One cancel
 * event serves all seeds and is reset before each run.
 */
#include "BesideThePairwiseProcedure.h"
#include "CNamedEvent.h"
#include "CRecordingHost.h"
#include "PairwiseGrouping.h"
#include "RandomTree.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Sanitizers slow the run down, so fewer seeds are used; the minimum totals at the end scale with
// this number.
constexpr unsigned kSeeds = 60;
#else
constexpr unsigned kSeeds = 200;
#endif

// A pattern and, written out by hand, what it must match: the test's own
// reading of the rules, sharing nothing with the filter it checks.
struct PatternCase
{
    const char* pszPattern;
    std::function<bool(const std::string& name, const std::string& subPath, bool bFolder)> matches;
};

bool EndsWith(const std::string& text, const std::string& end)
{
    // The size test must come first: with a text shorter than the ending, the unsigned subtraction
    // would wrap round.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::string Joined(const std::string& subPath, const std::string& name)
{
    return subPath.empty() ? name : subPath + "/" + name;
}

const std::vector<PatternCase>& PatternCases()
{
    // Static because ChosenFilters keeps pointers to these elements, which must stay valid after
    // the call.
    static const std::vector<PatternCase> cases = {
        {"d1", [](const std::string& n, const std::string&, bool) { return n == "d1"; }},
        {"d2/", [](const std::string& n, const std::string&, bool f) { return f && n == "d2"; }},
        {"*3", [](const std::string& n, const std::string&, bool) { return EndsWith(n, "3"); }},
        {"f1?", [](const std::string& n, const std::string&, bool) { return n.size() == 3 && n.rfind("f1", 0) == 0; }},
        {"d0/*",
         [](const std::string& n, const std::string& s, bool) {
             // "d0/f1" matches, as no '/' follows position 3; "d0/d1/f1" does not, having one at
             // position 5.
             const std::string path = Joined(s, n);
             return path.rfind("d0/", 0) == 0 && path.find('/', 3) == std::string::npos;
         }},
        {"*/d4",
         [](const std::string& n, const std::string& s, bool) {
             // The '*' stands for exactly one folder: "d1/d4" matches, "d4" and "d1/d2/d4" do not.
             return n == "d4" && !s.empty() && s.find('/') == std::string::npos;
         }},
    };
    return cases;
}

struct ChosenFilters
{
    FilterSettings settings;
    // The same patterns as in settings.patterns, as predicates; both must be filled together or
    // the two sides would check different filters.
    std::vector<const PatternCase*> cases;
    bool bIncludeSubfolders = true;
};

ChosenFilters ChooseFilters(unsigned nSeed)
{
    std::mt19937 rng(nSeed * 7919u);
    ChosenFilters chosen;
    // A minimum of 1 leaves out nothing, since empty files are not counted as small; listed twice,
    // it turns the size filter off in about a third of the draws.
    static constexpr uint64_t kMinSizes[] = {1, 1, 2, 4096, 4097, 8193};
    chosen.settings.nMinSize = kMinSizes[rng() % std::size(kMinSizes)];
    for (const PatternCase& c : PatternCases())
        if (rng() % 3 == 0) {
            chosen.settings.patterns.push_back(c.pszPattern);
            chosen.cases.push_back(&c);
        }
    chosen.bIncludeSubfolders = rng() % 4 != 0;
    return chosen;
}

// "side|sub/path|name" of every file the walk should keep under nFolderFd,
// folders listed depth-first (the order does not matter here), with the
// test's own calls: openat and readdir, links not followed.
void ListKept(int nFolderFd, const std::string& subPath, const ChosenFilters& filters, const std::string& side,
              std::vector<std::string>& kept)
{
    // The stream takes over the descriptor, and closedir below closes it, so callers must not
    // close it themselves.
    DIR* pDir = fdopendir(nFolderFd);
    ASSERT_NE(pDir, nullptr);
    std::vector<std::string> subfolders;
    while (const dirent* pEntry = readdir(pDir)) {
        const std::string name = pEntry->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat info{};
        ASSERT_EQ(fstatat(dirfd(pDir), name.c_str(), &info, AT_SYMLINK_NOFOLLOW), 0) << name;
        const bool bRealFolder = S_ISDIR(info.st_mode);
        // A link to a folder counts as a folder for the patterns, so "d2/" matches it too. For a
        // dangling link the second fstatat fails and it counts as no folder.
        struct stat target{};
        const bool bFolder = bRealFolder || (S_ISLNK(info.st_mode) && fstatat(dirfd(pDir), name.c_str(), &target, 0) == 0
                                             && S_ISDIR(target.st_mode));
        const bool bNamed = std::any_of(filters.cases.begin(), filters.cases.end(),
                                        [&](const PatternCase* c) { return c->matches(name, subPath, bFolder); });
        // The bound is exclusive: with a minimum of 4096 a file of 4096 bytes stays, with 4097 it
        // goes.
        const bool bSmall = S_ISREG(info.st_mode) && info.st_size > 0
                            && static_cast<uint64_t>(info.st_size) < filters.settings.nMinSize;
        // This also skips the step that queues subfolders, so nothing below a folder left out by
        // name is listed.
        if (bNamed || bSmall)
            continue;
        // What grouping starts from: the files of some size (folders,
        // links and empty files are dropped before).
        if (S_ISREG(info.st_mode) && info.st_size > 0)
            kept.push_back(side + "|" + subPath + "|" + name);
        // Tests the real folder, not bFolder: links to folders are matched as folders but never
        // entered, which also keeps a looping link from recursing without end.
        if (bRealFolder && filters.bIncludeSubfolders)
            subfolders.push_back(name);
    }
    for (const std::string& name : subfolders) {
        // Opened relative to this folder, so pDir has to stay open until its last subfolder is
        // done.
        const int nFd = openat(dirfd(pDir), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
        ASSERT_GE(nFd, 0) << name;
        ListKept(nFd, Joined(subPath, name), filters, side, kept);
    }
    closedir(pDir);
}

std::vector<std::string> Expected(const CString& strRoot, const ChosenFilters& filters, const std::string& side)
{
    std::vector<std::string> kept;
    const int nFd = open(strRoot.c_str(), O_RDONLY | O_DIRECTORY);
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_GE(nFd, 0);
    if (nFd >= 0)
        ListKept(nFd, "", filters, side, kept);
    return kept;
}

std::vector<std::string> Walked(const CFolderTable& folders, const CEntryList<FileEntry>& entries)
{
    std::vector<std::string> walked;
    for (int i = 0; i < entries.GetCount(); ++i) {
        const FileEntry& entry = *entries.GetAt(i);
        // Must be built exactly as in ListKept, side number included, since the two lists are
        // compared as text.
        walked.push_back(std::to_string(folders.SideOf(entry)) + "|" + folders.SubPathOf(entry.nFolder).str() + "|"
                         + entry.pszName);
    }
    return walked;
}

// Random trees and random filters, one folder and two, one thread and two:
// the walk records exactly the entries the filters keep, each under its
// own folder, and the groups (and the files only in folder 2) are the
// pairwise procedure's over them.
TEST(FilterDifferentialTest, GroupsOverExactlyWhatTheFiltersKeep)
{
    CNamedEvent event(kCancelEventName);
    CCancelSignal cancel(event);
    size_t nExcludedFolders = 0;
    size_t nExcludedFiles = 0;
    size_t nGroups = 0;
    for (unsigned nSeed = 1; nSeed <= kSeeds; ++nSeed) {
        SCOPED_TRACE(testing::Message() << "seed " << nSeed);
        CTempTree tree;
        BuildRandomTree(tree, nSeed, 30);
        const ChosenFilters filters = ChooseFilters(nSeed);
        const bool bTwoFolders = nSeed % 3 == 0;
        event.Reset();

        CRecordingHost host;
        RunRequest request;
        request.strFolder1 = tree.Path("root");
        request.bIncludeSubfolders = filters.bIncludeSubfolders;
        if (bTwoFolders) {
            request.strFolder2 = tree.Path("outside");
            request.bIncludeSubfolders2 = filters.bIncludeSubfolders;
        }
        // Together with bTwoFolders this covers all four combinations within six seeds: seed 1 is
        // one folder with the second thread, 2 one without, 3 two with, 6 two without.
        request.bSecondThread = nSeed % 2 == 1;
        request.filters = filters.settings;
        CRunState state;
        CEntryList<FileEntry> walked;
        host.m_onClearResultList = [&](int nClears) {
            // The entries are copied while the run is still going, at the second clear of the
            // result list, because both the comparison and the oracle need the list grouping
            // starts from.
            if (nClears == 2)
                CopyEntries(state.m_entries, walked);
        };
        const RunOutcome outcome = RunDetection(host, cancel, request, state);
        ASSERT_TRUE(outcome == RunOutcome::Completed || outcome == RunOutcome::CompletedWithSkips);

        std::vector<std::string> expected = Expected(tree.Path("root"), filters, "1");
        if (bTwoFolders) {
            const std::vector<std::string> expected2 = Expected(tree.Path("outside"), filters, "2");
            expected.insert(expected.end(), expected2.begin(), expected2.end());
        }
        // The copied entries name their folders by index, so they can only be read with this run's
        // own folder table.
        std::vector<std::string> actual = Walked(*state.m_pFolders, walked);
        // The two sides list in different orders. Sorting keeps repeats, so an entry recorded
        // twice still fails the comparison.
        std::sort(expected.begin(), expected.end());
        std::sort(actual.begin(), actual.end());
        EXPECT_EQ(actual, expected);

        CRecordingHost oracleHost;
        CRunState oracle;
        // The oracle starts from the engine's own entries, so a difference below points to the
        // grouping and not to the walk.
        PrepareOracle(state, walked, oracle);
        GroupDuplicatesPairwise(oracleHost, cancel, oracle);
        EXPECT_EQ(GroupTable(state), GroupTable(oracle));
        EXPECT_EQ(PathsOf(state.m_groups.Folders(), state.m_onlyIn2), PathsOf(oracle.m_groups.Folders(), oracle.m_onlyIn2));
        // Failed EXPECTs, and ASSERTs inside ListKept, do not end this test; this stops it at the
        // first bad seed.
        if (HasFailure())
            break;
        nExcludedFolders += state.m_excluded.nFolders;
        nExcludedFiles += state.m_excluded.nFiles;
        nGroups += static_cast<size_t>(state.m_nGroupCount);
    }
    // The filters must have had something to leave out, and the runs
    // something left to group.
    EXPECT_GT(nExcludedFolders, kSeeds / 4);
    // With 200 seeds the totals must exceed 50 folders, 200 files and 100 groups; with 60 seeds,
    // 15, 60 and 30.
    EXPECT_GT(nExcludedFiles, kSeeds);
    EXPECT_GT(nGroups, kSeeds / 2);
    std::printf("%zu folders and %zu files left out, %zu groups\n", nExcludedFolders, nExcludedFiles, nGroups);
}

} // namespace
