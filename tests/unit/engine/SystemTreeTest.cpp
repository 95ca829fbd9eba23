#include "BesideThePairwiseProcedure.h"
#include "CTempTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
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

// Folder 2 a copy of a quarter of the packages' folders of /usr/share/doc,
// with files changed, removed and added, against /usr/share/doc: every
// group across the two and every file found only in the copy agree with
// the pairwise procedure. About 5,800 files here; a few seconds.
TEST(SystemTreeTest, TwoFoldersAgreeWithThePairwiseProcedure)
{
    namespace fs = std::filesystem;
    const fs::path doc = "/usr/share/doc";
    std::error_code error;
    if (!fs::is_directory(doc, error))
        GTEST_SKIP() << doc << " is not a folder on this machine";
    CTempTree tree;
    const fs::path copy = tree.Path("copy").str();
    std::vector<fs::path> packages;
    for (const fs::directory_entry& entry : fs::directory_iterator(doc))
        packages.push_back(entry.path());
    std::sort(packages.begin(), packages.end());
    fs::create_directory(copy);
    for (size_t i = 0; i < packages.size(); i += 4)
        fs::copy(packages[i], copy / packages[i].filename(),
                 fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);

    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(copy))
        if (entry.is_regular_file() && !entry.is_symlink())
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    size_t nChanged = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        if (i % 11 == 5) {
            fs::remove(files[i]);
        } else if (i % 9 == 4 && fs::file_size(files[i]) > 0) {
            // One byte in the middle of the file, so that only reading it whole tells.
            std::fstream file(files[i], std::ios::in | std::ios::out | std::ios::binary);
            file.seekg(static_cast<std::streamoff>(fs::file_size(files[i]) / 2));
            const char chOld = static_cast<char>(file.peek());
            file.seekp(static_cast<std::streamoff>(fs::file_size(files[i]) / 2));
            file.put(static_cast<char>(chOld ^ 0x20));
            ++nChanged;
        }
    }
    for (int i = 0; i < 20; ++i)
        std::ofstream(copy / ("added-" + std::to_string(i) + ".txt")) << "added file " << i << '\n';

    const TwoFolderRunBesideOracle run = RunTwoFoldersBesideThePairwiseProcedure(doc.c_str(), copy.c_str());
    ASSERT_GT(run.nWalked, 1000u);
    ASSERT_GT(run.oracleGroups.size(), 100u);
    ASSERT_GT(run.oracleOnlyIn2.size(), nChanged / 2);
    EXPECT_TRUE(run.outcome == RunOutcome::Completed || run.outcome == RunOutcome::CompletedWithSkips);
    EXPECT_EQ(run.groups, run.oracleGroups);
    EXPECT_EQ(run.onlyIn2, run.oracleOnlyIn2);
    std::printf("%zu records, %zu groups across, %zu only in the copy, %zu changed\n", run.nWalked,
                run.oracleGroups.size(), run.oracleOnlyIn2.size(), nChanged);
}

} // namespace
