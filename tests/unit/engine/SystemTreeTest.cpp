#include "BesideThePairwiseProcedure.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A tree nobody built for a test: tens of thousands of files in thousands
// of folders, names repeated across folders, classes of every size, links.
// Only read. Here /usr/share holds 58,000 files, and the run and the
// pairwise procedure (which compares within size classes pair by pair) take
// about 25 s together, so the test runs in the release stage only, never
// under the sanitizers.
constexpr const char* kSystemTree = "/usr/share";

// The run over it gives the pairwise procedure's groups, and names nothing
// that is there to be read: an entry skipped (of the first ten, which the
// run keeps) must have gone away since (a package changed under the run),
// or be one this user may not read.
TEST(SystemTreeTest, GroupsEqualThePairwiseProcedures)
{
    struct stat st{};
    if (stat(kSystemTree, &st) != 0 || !S_ISDIR(st.st_mode))
        GTEST_SKIP() << kSystemTree << " is not a folder on this machine";

    const RunBesideOracle run = RunBesideThePairwiseProcedure(kSystemTree, true);
    ASSERT_GT(run.nWalked, 1000u) << "a real tree of some size";
    ASSERT_GT(run.oracleGroups.size(), 10u);
    EXPECT_TRUE(run.outcome == RunOutcome::Completed || run.outcome == RunOutcome::CompletedWithSkips)
        << static_cast<int>(run.outcome) << '\n' << SkippedText(run);
    std::string strThere;
    for (const SkippedEntry& entry : run.skipped) {
        struct stat now{};
        const bool bGone = lstat(entry.strPath.c_str(), &now) != 0 && errno == ENOENT;
        const bool bNotOurs = entry.nError == EACCES && geteuid() != 0;
        if (!bGone && !bNotOurs)
            strThere += "\n  " + entry.strPath.str();
    }
    EXPECT_EQ(strThere, "") << "skipped, yet there to be read (of " << SkippedText(run) << ")";
    EXPECT_EQ(run.groups, run.oracleGroups);
    std::printf("%zu records, %zu groups, %llu skipped\n", run.nWalked, run.oracleGroups.size(),
                static_cast<unsigned long long>(run.nSkipped));
}

} // namespace
