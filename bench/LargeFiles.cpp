#include "LargeFiles.h"

#include "CRandom.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr uint64_t kFileSize = 20ull * 1024 * 1024;
constexpr size_t kPairs = 100;

} // namespace

void PlanLargeFiles(uint64_t nSeed, double nScale, WorkloadPlan& plan)
{
    CRandom rng(nSeed);
    const size_t nPairs = std::max<size_t>(1, static_cast<size_t>(std::llround(kPairs * nScale)));
    plan.folders = {"media", "media/2019", "media/2020", "backup", "backup/old", "work"};

    for (size_t i = 0; i < nPairs; ++i) {
        PlannedFile file;
        file.nSize = kFileSize;
        file.nContentSeed = rng.Next();
        plan.files.push_back(file);
        plan.files.push_back(file);
    }
    // Shuffled, then named by position: the two copies of a content land in
    // unrelated places under unrelated names.
    for (size_t i = plan.files.size(); i > 1; --i)
        std::swap(plan.files[i - 1], plan.files[rng.Below(i)]);
    char szName[32];
    for (size_t i = 0; i < plan.files.size(); ++i) {
        std::snprintf(szName, sizeof szName, "large%03u.bin", static_cast<unsigned>(i));
        const uint64_t nFolder = rng.Below(plan.folders.size() + 1); // the last stands for the root
        plan.files[i].strPath = nFolder == plan.folders.size() ? szName : plan.folders[nFolder] + '/' + szName;
    }
}
