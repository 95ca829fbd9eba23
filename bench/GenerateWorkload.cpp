// pairwick-bench-gen: writes one benchmark tree from a seed, plus the facts
// the benchmark checks finders against (groups, bytes to read, counts).
// The same name, seed and scale give the same tree, byte for byte.

#include "CTreeWriter.h"
#include "LargeFiles.h"
#include "OneSize.h"
#include "SlowMount.h"
#include "WorkloadPlan.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Options
{
    std::string strWorkload;
    std::string strOut;
    uint64_t nSeed = 1;
    double nScale = 1.0;
};

void PrintUsage()
{
    std::fprintf(stderr,
                 "Usage: pairwick-bench-gen [--seed N] [--scale F] WORKLOAD OUT\n"
                 "Writes the tree OUT (which must not exist) and, next to it, OUT.groups\n"
                 "(identical files), OUT.manifest (bytes a finder must read) and OUT.info.\n"
                 "Workloads: %s, large-files, one-size, slow-small, slow-large\n",
                 WorkloadNames());
}

bool ParseArguments(int argc, char** argv, Options& options)
{
    int nPositional = 0;
    for (int i = 1; i < argc; ++i) {
        const bool bHasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--seed") == 0 && bHasValue)
            options.nSeed = std::strtoull(argv[++i], nullptr, 10);
        else if (std::strcmp(argv[i], "--scale") == 0 && bHasValue)
            options.nScale = std::strtod(argv[++i], nullptr);
        else if (argv[i][0] == '-')
            return false;
        else if (nPositional++ == 0)
            options.strWorkload = argv[i];
        else if (nPositional == 2)
            options.strOut = argv[i];
        else
            return false;
    }
    return nPositional == 2 && options.nScale > 0;
}

// The workloads of Workloads.cpp, and those planned in a source of their
// own. A tree's stamp (bench/run.sh) covers the sources its plan comes from,
// so a workload added in its own file leaves the other trees current.
bool Plan(const Options& options, WorkloadPlan& plan)
{
    if (options.strWorkload == "large-files") {
        PlanLargeFiles(options.nSeed, options.nScale, plan);
        return true;
    }
    if (options.strWorkload == "one-size") {
        PlanOneSize(options.nSeed, options.nScale, plan);
        return true;
    }
    if (options.strWorkload == "slow-small") {
        PlanSlowSmall(options.nSeed, options.nScale, plan);
        return true;
    }
    if (options.strWorkload == "slow-large") {
        PlanSlowLarge(options.nSeed, options.nScale, plan);
        return true;
    }
    return PlanWorkload(options.strWorkload, options.nSeed, options.nScale, plan);
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!ParseArguments(argc, argv, options)) {
        PrintUsage();
        return 2;
    }
    WorkloadPlan plan;
    if (!Plan(options, plan)) {
        std::fprintf(stderr, "pairwick-bench-gen: unknown workload '%s'\n", options.strWorkload.c_str());
        PrintUsage();
        return 2;
    }
    while (options.strOut.size() > 1 && options.strOut.back() == '/')
        options.strOut.pop_back();
    CTreeWriter writer(options.strOut);
    const bool bOk = writer.Write(plan) && writer.WriteGroups(options.strOut + ".groups")
                     && writer.WriteManifest(options.strOut + ".manifest")
                     && writer.WriteInfo(options.strOut + ".info");
    return bOk ? 0 : 1;
}
