#include "SlowMount.h"

#include "CRandom.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

namespace {

constexpr uint64_t kKiB = 1024;

size_t Scaled(size_t nCount, double nScale)
{
    return std::max<size_t>(1, static_cast<size_t>(std::llround(static_cast<double>(nCount) * nScale)));
}

// nTop folders with nEach folders under each: "t3", "t3/s1"...
void MakeTwoLevels(size_t nTop, size_t nEach, WorkloadPlan& plan)
{
    for (size_t i = 0; i < nTop; ++i) {
        const std::string strTop = "t" + std::to_string(i);
        plan.folders.push_back(strTop);
        for (size_t j = 0; j < nEach; ++j)
            plan.folders.push_back(strTop + "/s" + std::to_string(j));
    }
}

// Shuffled, then named by position and put in any folder: copies of one
// content land in unrelated places under unrelated names.
void PlaceFiles(CRandom& rng, const char* pszPattern, WorkloadPlan& plan)
{
    for (size_t i = plan.files.size(); i > 1; --i)
        std::swap(plan.files[i - 1], plan.files[rng.Below(i)]);
    char szName[32];
    for (size_t i = 0; i < plan.files.size(); ++i) {
        std::snprintf(szName, sizeof szName, pszPattern, static_cast<unsigned>(i));
        plan.files[i].strPath = plan.folders[rng.Below(plan.folders.size())] + '/' + szName;
    }
}

} // namespace

// A content is copied with probability q into 2 to 4 files (3 on average),
// and q * 3 / (q * 3 + 1 - q) = 0.3 gives q = 0.125. Sizes are spread evenly
// on a log scale, so most files have a size of their own and only the
// copies must be read, as on a real share.
void PlanSlowSmall(uint64_t nSeed, double nScale, WorkloadPlan& plan)
{
    CRandom rng(nSeed);
    const size_t nFiles = Scaled(2000, nScale);
    MakeTwoLevels(10, 4, plan);
    while (plan.files.size() < nFiles) {
        PlannedFile file;
        const double nLogSize = std::log(1.0 * kKiB) + rng.Unit() * (std::log(64.0 * kKiB) - std::log(1.0 * kKiB));
        file.nSize = std::min<uint64_t>(64 * kKiB, static_cast<uint64_t>(std::exp(nLogSize)));
        file.nContentSeed = rng.Next();
        const uint64_t nCopies = rng.Unit() < 0.125 ? rng.Between(2, 4) : 1;
        for (uint64_t i = 0; i < nCopies && plan.files.size() < nFiles; ++i)
            plan.files.push_back(file);
    }
    PlaceFiles(rng, "f%04u.dat", plan);
}

// Every file is of one size: the 100 written once are told apart by their
// first block, the 50 pairs are read whole.
void PlanSlowLarge(uint64_t nSeed, double nScale, WorkloadPlan& plan)
{
    constexpr uint64_t kSize = 4096 * kKiB;
    CRandom rng(nSeed);
    const size_t nPairs = Scaled(50, nScale);
    MakeTwoLevels(5, 0, plan);
    for (size_t i = 0; i < 3 * nPairs; ++i) {
        PlannedFile file;
        file.nSize = kSize;
        file.nContentSeed = rng.Next();
        plan.files.push_back(file);
        if (i < nPairs)
            plan.files.push_back(file);
    }
    PlaceFiles(rng, "b%03u.bin", plan);
}
