#pragma once

#include "WorkloadPlan.h"

#include <cstdint>

// large-files: 200 files of 20 MiB of random bytes in a few folders, every
// content written twice, the two copies far apart in the tree. nScale
// shrinks or grows the number of pairs; the size stays.
void PlanLargeFiles(uint64_t nSeed, double nScale, WorkloadPlan& plan);
