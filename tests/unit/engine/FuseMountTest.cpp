#include "BesideThePairwiseProcedure.h"
#include "CPassThroughMount.h"
#include "CTempTree.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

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

INSTANTIATE_TEST_SUITE_P(Mounts, FuseMountTest,
                         testing::Values(MountCase{"PageCache", {}}, MountCase{"DirectIo", {true, true, 0}},
                                         MountCase{"DirectIoShortReads", {true, true, 1000}},
                                         MountCase{"SynchronousDirectIo", {true, false, 0}},
                                         MountCase{"SynchronousDirectIoShortReads", {true, false, 1000}}),
                         [](const testing::TestParamInfo<MountCase>& info) { return info.param.pszName; });

} // namespace
