#pragma once

#include "WorkloadPlan.h"

#include <cstdint>

// Trees for the benchmark on a mount where every request costs a round
// trip: few enough files that peers finish at 2 ms a request, many enough
// that the number of requests in flight, not the bytes, sets the time.
//
// slow-small: 2,000 files of 1 to 64 KiB in 50 folders, 30% of them copies.
void PlanSlowSmall(uint64_t nSeed, double nScale, WorkloadPlan& plan);

// slow-large: 200 files of 4 MiB of random bytes in 5 folders, 50 contents
// written twice and 100 written once.
void PlanSlowLarge(uint64_t nSeed, double nScale, WorkloadPlan& plan);
