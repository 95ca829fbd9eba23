// Replacing chosen copies by hard links, side by side with `jdupes -L` on
// the same tree:
//   pairwick-bench-link-replace [--groups N] [--members M] [--unique-names] FOLDER
//
// Makes N groups of M identical 4 KiB files under FOLDER (500 groups of 5 by
// default: 2,000 copies), reads them once so the page cache is warm, and
// replaces every member but the first of each group with the engine's bulk
// replacing (every check: identity, size, mount, owner, group and mode,
// bytes against the member that stays, then a link under a temporary name
// swapped in for the copy). Then it makes the same tree again and lets
// `jdupes -r -L` find and link the same files; jdupes's time includes its
// own search, which the engine's run has done before the replacing starts.
// After each, every name must hold its group's bytes and every copy must be
// a name of its group's first file. Prints both times and their ratio.

#include "CBulkLinkReplace.h"
#include "ChosenCopiesTree.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

double Seconds(std::chrono::steady_clock::duration elapsed)
{
    return std::chrono::duration<double>(elapsed).count();
}

// Names in the tree that do not hold their group's bytes, or are not a name
// of the group's first file.
int WrongNames(const Options& options, const std::string& tree)
{
    int nWrong = 0;
    for (int g = 0; g < options.nGroups; ++g) {
        std::string expected(4096, '\0');
        std::snprintf(expected.data(), expected.size(), "group %d", g);
        const std::string folder = tree + "/" + GroupName(g) + "/";
        struct stat first{};
        if (lstat((folder + MemberName(options, g, 0)).c_str(), &first) != 0)
            return -1;
        for (int m = 0; m < options.nMembers; ++m) {
            const std::string path = folder + MemberName(options, g, m);
            std::ifstream in(path, std::ios::binary);
            std::ostringstream bytes;
            bytes << in.rdbuf();
            struct stat st{};
            if (bytes.str() != expected || lstat(path.c_str(), &st) != 0 || st.st_ino != first.st_ino)
                ++nWrong;
        }
    }
    return nWrong;
}

double TimePairwick(const Options& options, const std::string& tree)
{
    WriteTree(options, tree);
    FolderTablePtr pFolders;
    CRunState state;
    CCopyChoices choices;
    RecordTree(options, tree, pFolders, state, choices);
    CBulkLinkReplace replace(state.m_groups, choices);
    std::atomic<bool> bStop{false};
    const auto start = std::chrono::steady_clock::now();
    const std::vector<GroupLinkResult> results = replace.Run(bStop);
    const double seconds = Seconds(std::chrono::steady_clock::now() - start);
    size_t nReplaced = 0;
    for (const GroupLinkResult& result : results)
        for (const LinkedFile& file : result.files)
            nReplaced += file.outcome == LinkOutcome::Replaced;
    std::printf("pairwick bulk replacing: %zu files replaced in %.3f s, %d names wrong after\n", nReplaced, seconds,
                WrongNames(options, tree));
    return seconds;
}

double TimeJdupes(const Options& options, const std::string& tree)
{
    WriteTree(options, tree);
    const std::string command = "jdupes -r -q -L '" + tree + "' >/dev/null";
    const auto start = std::chrono::steady_clock::now();
    const int nStatus = std::system(command.c_str());
    const double seconds = Seconds(std::chrono::steady_clock::now() - start);
    std::printf("jdupes -L:               done in %.3f s (status %d), %d names wrong after\n", seconds, nStatus,
                WrongNames(options, tree));
    return seconds;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    options.nGroups = 500;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--groups") == 0 && i + 1 < argc)
            options.nGroups = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--members") == 0 && i + 1 < argc)
            options.nMembers = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--unique-names") == 0)
            options.bSameNames = false;
        else
            options.folder = argv[i];
    }
    if (options.folder.empty() || options.nGroups < 1 || options.nMembers < 2) {
        std::fprintf(stderr, "usage: pairwick-bench-link-replace [--groups N] [--members M] [--unique-names] FOLDER\n");
        return 2;
    }
    std::printf("%d groups of %d files of 4 KiB: %d copies to replace\n", options.nGroups, options.nMembers,
                options.nGroups * (options.nMembers - 1));
    const std::string tree = options.folder + "/tree";
    const double pairwick = TimePairwick(options, tree);
    const double jdupes = TimeJdupes(options, tree);
    std::filesystem::remove_all(tree);
    std::printf("ratio pairwick / jdupes -L: %.2f\n", pairwick / jdupes);
    return 0;
}
