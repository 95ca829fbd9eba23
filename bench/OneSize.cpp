#include "OneSize.h"

#include "CRandom.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

namespace {

constexpr uint64_t kFileSize = 4096;
constexpr size_t kFiles = 300000;
constexpr size_t kFolders = 300;

} // namespace

void PlanOneSize(uint64_t nSeed, double nScale, WorkloadPlan& plan)
{
    CRandom rng(nSeed);
    const size_t nFiles = std::max<size_t>(2, static_cast<size_t>(std::llround(kFiles * nScale)));
    char szName[32];
    for (size_t i = 0; i < kFolders; ++i) {
        std::snprintf(szName, sizeof szName, "d%03u", static_cast<unsigned>(i));
        plan.folders.push_back(szName);
    }
    // Three contents of their own, then a copy of one of them: a quarter of
    // the files are copies, in groups of two.
    while (plan.files.size() < nFiles) {
        PlannedFile file;
        file.nSize = kFileSize;
        file.nContentSeed = rng.Next();
        plan.files.push_back(file);
        if (plan.files.size() % 4 == 3 && plan.files.size() < nFiles)
            plan.files.push_back(file);
    }
    // Shuffled, then named by position: copies land in unrelated places.
    for (size_t i = plan.files.size(); i > 1; --i)
        std::swap(plan.files[i - 1], plan.files[rng.Below(i)]);
    for (size_t i = 0; i < plan.files.size(); ++i) {
        std::snprintf(szName, sizeof szName, "f%06u.bin", static_cast<unsigned>(i));
        plan.files[i].strPath = plan.folders[rng.Below(kFolders)] + '/' + szName;
    }
}
