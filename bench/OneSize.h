#pragma once

#include "WorkloadPlan.h"

#include <cstdint>

// one-size: 300,000 files of exactly 4 KiB of random bytes in 300 folders,
// every fourth file a copy of another: one size class that the grouping
// phase reads as a whole, its status counting down through it. nScale
// shrinks or grows the number of files; the size stays.
void PlanOneSize(uint64_t nSeed, double nScale, WorkloadPlan& plan);
