// Moving chosen copies to the trash, side by side with `gio trash` moving
// the same files:
//   pairwick-bench-trash-move [--groups N] [--members M] [--unique-names] FOLDER
//
// Makes N groups of M identical 4 KiB files under FOLDER (each group its
// own bytes, each group in a folder of its own), reads them once so the
// page cache is warm, and moves every member but the first of each group
// with the engine's bulk move (every check: identity, size, bytes against
// the member that stays, the trash of the file's own file system). Then it
// makes the same tree again and lets `gio trash` move the same files, given
// many at a time. The trash is FOLDER/data (XDG_DATA_HOME), on the same
// file system as the files, for both. Prints both times and their ratio.

#include "CBulkTrashMove.h"
#include "ChosenCopiesTree.h"
#include "CRunState.h"
#include "FreedesktopTrash.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

double Seconds(std::chrono::steady_clock::duration elapsed)
{
    return std::chrono::duration<double>(elapsed).count();
}

double TimePairwick(const Options& options, const std::string& data)
{
    const std::string tree = options.folder + "/tree";
    WriteTree(options, tree);
    FolderTablePtr pFolders;
    CRunState state;
    CCopyChoices choices;
    RecordTree(options, tree, pFolders, state, choices);
    CFreedesktopTrash trash{CString(data)};
    CBulkTrashMove move(trash, state.m_groups, choices);
    std::atomic<bool> bStop{false};
    const auto start = std::chrono::steady_clock::now();
    const std::vector<GroupMoveResult> results = move.Run(bStop);
    const double seconds = Seconds(std::chrono::steady_clock::now() - start);
    size_t nMoved = 0;
    for (const GroupMoveResult& result : results)
        for (const TrashedFile& file : result.files)
            nMoved += file.outcome == TrashOutcome::Moved;
    std::printf("pairwick bulk move: %zu files moved in %.3f s\n", nMoved, seconds);
    return seconds;
}

double TimeGio(const Options& options, const std::string& data)
{
    const std::string tree = options.folder + "/tree";
    const std::vector<std::string> copies = WriteTree(options, tree);
    const std::string list = options.folder + "/gio-list";
    {
        std::ofstream out(list, std::ios::binary);
        for (const std::string& path : copies)
            out << path << '\0';
    }
    const std::string command = "XDG_DATA_HOME='" + data + "' xargs -0 -n 1000 gio trash < '" + list + "'";
    const auto start = std::chrono::steady_clock::now();
    const int nStatus = std::system(command.c_str());
    const double seconds = Seconds(std::chrono::steady_clock::now() - start);
    size_t nLeft = 0;
    for (const std::string& path : copies)
        nLeft += std::filesystem::exists(path);
    std::printf("gio trash:          %zu files moved in %.3f s (status %d)\n", copies.size() - nLeft, seconds, nStatus);
    return seconds;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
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
        std::fprintf(stderr, "usage: pairwick-bench-trash-move [--groups N] [--members M] [--unique-names] FOLDER\n");
        return 2;
    }
    std::printf("%d groups of %d files of 4 KiB, %s: %d copies to move\n", options.nGroups, options.nMembers,
                options.bSameNames ? "named alike in every group" : "every name its own",
                options.nGroups * (options.nMembers - 1));
    const std::string data = options.folder + "/data";
    std::filesystem::remove_all(data);
    const double pairwick = TimePairwick(options, data);
    std::filesystem::remove_all(data);
    const double gio = TimeGio(options, data);
    std::filesystem::remove_all(options.folder + "/tree");
    std::filesystem::remove_all(data);
    std::printf("ratio pairwick / gio trash: %.2f\n", pairwick / gio);
    return 0;
}
