#include "BesideThePairwiseProcedure.h"
#include "CPassThroughMount.h"
#include "CTempTree.h"
#include "SystemCalls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Every size where a reader's blocks begin or end (the first block, the
// batched small files, the later blocks, the largest block), one below and
// one above, and one file of a few MiB.
constexpr uint64_t kSizes[] = {1,     2,     100,   4095,  4096,   4097,   8191,   8192,   16383,
                               16384, 16385, 65535, 65536, 65537, 262143, 262144, 262145, 3 * 1024 * 1024 + 1};

// For each size a pair of equal files in two folders, and a file of the same
// size in a third that differs from them in its last byte only.
void WriteSizesTree(CTempTree& tree)
{
    unsigned nSeed = 1;
    for (const uint64_t nSize : kSizes) {
        const std::string strName = "s" + std::to_string(nSize);
        std::string strBytes = PatternBytes(nSize, nSeed++);
        tree.WriteFile("root/a/" + strName, strBytes);
        tree.WriteFile("root/b/" + strName, strBytes);
        strBytes.back() = static_cast<char>(strBytes.back() ^ 1);
        tree.WriteFile("root/c/" + strName, strBytes);
    }
}

// Two size classes read many files at once where each request is a round
// trip. Sixteen files of 256 KiB + 1 share their first block: four copies of
// one content, pairs that part from it in a later block and in the last
// byte, and files of their own that part early or late. Four files of
// 2 MiB + 1 are read in blocks larger than one read: one pair parts from
// the other in the last byte of the first read of its block, the other in
// the first byte of a later read.
void WriteOneSizeTree(CTempTree& tree)
{
    constexpr size_t kManySize = 256 * 1024 + 1;
    const std::string strBase = PatternBytes(kManySize, 7);
    const auto changedAt = [](std::string strBytes, size_t nAt) {
        strBytes[nAt] = static_cast<char>(strBytes[nAt] ^ 1);
        return strBytes;
    };
    for (int i = 0; i < 4; ++i) {
        tree.WriteFile("root/a/f_base" + std::to_string(i), strBase);
        tree.WriteFile("root/b/f_early" + std::to_string(i), changedAt(strBase, 4096 + 13 * i));
        tree.WriteFile("root/c/f_late" + std::to_string(i), changedAt(strBase, kManySize - 2 - i));
    }
    for (const char* pszPair : {"1", "2"}) {
        tree.WriteFile(std::string("root/d/f_middle") + pszPair, changedAt(strBase, 150'000));
        tree.WriteFile(std::string("root/e/f_last") + pszPair, changedAt(strBase, kManySize - 1));
    }
    constexpr size_t kPieceSize = 2 * 1024 * 1024 + 1;
    const std::string strPieces = PatternBytes(kPieceSize, 8);
    for (const char* pszPair : {"1", "2"}) {
        tree.WriteFile(std::string("root/f/f_piece_end") + pszPair, changedAt(strPieces, 4096 + 1024 * 1024 - 1));
        tree.WriteFile(std::string("root/g/f_piece_start") + pszPair, changedAt(strPieces, 4096 + 1024 * 1024));
    }
}

constexpr size_t kOneSizeFiles = 20;
constexpr size_t kOneSizeGroups = 5;

struct MountCase
{
    const char* pszName;
    CPassThroughMount::Options options;
};

void PrintTo(const MountCase& mountCase, std::ostream* pOut)
{
    *pOut << mountCase.pszName;
}

class FuseMountTest : public testing::TestWithParam<MountCase>
{
};

// The tree through our own FUSE file system, with and without direct I/O,
// on the kernel's asynchronous and synchronous direct I/O paths, and with
// reads answered short before the end of the file, as network file systems
// may: the run finds every pair and never its near twin, exactly as the
// pairwise procedure does, and names nothing.
TEST_P(FuseMountTest, GroupsEqualThePairwiseProcedures)
{
    CTempTree source;
    WriteSizesTree(source);
    const CPassThroughMount mount(source.Root(), GetParam().options);
    if (!mount.Failure().empty())
        GTEST_SKIP() << "cannot test on a FUSE mount: " << mount.Failure();

    const RunBesideOracle run = RunBesideThePairwiseProcedure(CString(mount.Path().str() + "/root"), true);
    ASSERT_EQ(run.nWalked, 3 * std::size(kSizes)) << "the walk lists every file";
    EXPECT_EQ(run.nSkipped, 0u) << SkippedText(run);
    EXPECT_EQ(run.outcome, RunOutcome::Completed);
    ASSERT_EQ(run.oracleGroups.size(), std::size(kSizes)) << "the pairwise procedure reads the mount right";
    EXPECT_EQ(run.groups, run.oracleGroups);
}

// Where every request is a round trip, the blocks of many files are read
// at once and large blocks in pieces: still the pairwise procedure's
// groups, and each file is opened once, by the batch that examined it.
TEST_P(FuseMountTest, ManyFilesOfOneSizeReadAtOnceAreEachOpenedOnce)
{
    CTempTree source;
    WriteOneSizeTree(source);
    const CPassThroughMount mount(source.Root(), GetParam().options);
    if (!mount.Failure().empty())
        GTEST_SKIP() << "cannot test on a FUSE mount: " << mount.Failure();

    std::map<std::string, int> opens;
    RunBesideOracle run;
    {
        // The pairwise procedure reads with plain calls of its own: only
        // the run's opens are counted.
        sys::CFaultScope counter([&](sys::Call call, const char* pszName) {
            if (call == sys::Call::Open && std::string_view(pszName).starts_with("f_"))
                ++opens[pszName];
            return 0;
        });
        run = RunBesideThePairwiseProcedure(CString(mount.Path().str() + "/root"), true);
    }
    ASSERT_EQ(run.nWalked, kOneSizeFiles);
    EXPECT_EQ(run.nSkipped, 0u) << SkippedText(run);
    EXPECT_EQ(run.outcome, RunOutcome::Completed);
    ASSERT_EQ(run.oracleGroups.size(), kOneSizeGroups) << "the pairwise procedure reads the mount right";
    EXPECT_EQ(run.groups, run.oracleGroups);
    EXPECT_EQ(opens.size(), kOneSizeFiles);
    for (const auto& [strName, nOpens] : opens)
        EXPECT_EQ(nOpens, 1) << strName;
}

// A read that fails part-way through one file read among many at once is
// that file's fault alone: it is named, its twin is left without a group,
// and every other group is the pairwise procedure's.
TEST(FuseMountReadErrorTest, AReadErrorPartWayIsThatFilesFault)
{
    CTempTree source;
    WriteOneSizeTree(source);
    const CPassThroughMount mount(source.Root(), {true, false, 1000});
    if (!mount.Failure().empty())
        GTEST_SKIP() << "cannot test on a FUSE mount: " << mount.Failure();

    int nReads = 0;
    RunBesideOracle run;
    {
        // Reads come back 1000 bytes at a time: the 20th is past the first block.
        sys::CFaultScope failing([&](sys::Call call, const char* pszName) {
            return call == sys::Call::Read && std::string_view(pszName) == "f_last1" && ++nReads == 20 ? EIO : 0;
        });
        run = RunBesideThePairwiseProcedure(CString(mount.Path().str() + "/root"), true);
    }
    EXPECT_EQ(run.outcome, RunOutcome::CompletedWithSkips);
    ASSERT_EQ(run.nSkipped, 1u);
    EXPECT_EQ(run.skipped[0].strPath.str(), mount.Path().str() + "/root/e/f_last1");
    EXPECT_EQ(run.skipped[0].nError, EIO);
    std::vector<std::vector<Record>> expected;
    for (const std::vector<Record>& group : run.oracleGroups)
        if (std::none_of(group.begin(), group.end(), [](const Record& member) { return member.strName == "f_last1"; }))
            expected.push_back(group);
    ASSERT_EQ(expected.size(), kOneSizeGroups - 1);
    EXPECT_EQ(run.groups, expected);
}

INSTANTIATE_TEST_SUITE_P(Mounts, FuseMountTest,
                         testing::Values(MountCase{"PageCache", {}}, MountCase{"DirectIo", {true, true, 0}},
                                         MountCase{"DirectIoShortReads", {true, true, 1000}},
                                         MountCase{"SynchronousDirectIo", {true, false, 0}},
                                         MountCase{"SynchronousDirectIoShortReads", {true, false, 1000}}),
                         [](const testing::TestParamInfo<MountCase>& info) { return info.param.pszName; });

} // namespace
