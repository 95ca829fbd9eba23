/*
 * Builds the benchmark's tree of identical copies and the matching in-memory records. WriteTree
 * must run before RecordTree with the same options and path, because the records take size, device
 * and inode from the files on disk. Both get their paths from GroupName and MemberName, which
 * keeps the two views in step.
 */
#include "ChosenCopiesTree.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

std::string MemberName(const Options& options, int g, int m)
{
    return (options.bSameNames ? std::string() : std::to_string(g) + "-") + "m" + std::to_string(m);
}

std::string GroupName(int g)
{
    char szName[32];
    std::snprintf(szName, sizeof szName, "g%05d", g);
    return szName;
}

std::vector<std::string> WriteTree(const Options& options, const std::string& tree)
{
    // Whatever stood at this path is deleted first.
    std::filesystem::remove_all(tree);
    std::vector<std::string> copies;
    std::vector<char> bytes(4096);
    for (int g = 0; g < options.nGroups; ++g) {
        // Only the start of the 4096 bytes changes; the number in it makes each group's content
        // its own.
        std::snprintf(bytes.data(), bytes.size(), "group %d", g);
        const std::string folder = tree + "/" + GroupName(g);
        std::filesystem::create_directories(folder);
        for (int m = 0; m < options.nMembers; ++m) {
            const std::string path = folder + "/" + MemberName(options, g, m);
            std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            // Member 0 is the one to keep, matching the choices RecordTree sets.
            if (m > 0)
                copies.push_back(path);
        }
    }
    // The contents are discarded; only the reading matters.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(tree))
        if (entry.is_regular_file())
            std::ifstream(entry.path(), std::ios::binary).read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return copies;
}

void RecordTree(const Options& options, const std::string& tree, FolderTablePtr& pFolders, CRunState& state,
                CCopyChoices& choices)
{
    pFolders = std::make_shared<CFolderTable>(CString(tree));
    state.m_groups.Reset(pFolders);
    for (int g = 0; g < options.nGroups; ++g) {
        const uint32_t nFolder = pFolders->AddFolder(CFolderTable::kRoot, pFolders->StoreName(GroupName(g)));
        std::vector<int> chosen;
        for (int m = 0; m < options.nMembers; ++m) {
            const std::string name = MemberName(options, g, m);
            struct stat st;
            // A missing member ends the program with status 2, since records without their files
            // would be useless.
            if (lstat((tree + "/" + GroupName(g) + "/" + name).c_str(), &st) != 0)
                std::exit(2);
            FileEntry entry{pFolders->StoreName(name), static_cast<uint64_t>(st.st_size), nFolder, FileEntry::File};
            entry.nDevice = pFolders->NumberDevice(st.st_dev);
            entry.nIno = st.st_ino;
            state.m_groups[g].AddTail(entry);
            if (m > 0)
                chosen.push_back(m);
        }
        // The choices are positions within the group, in the order the entries were added: 5
        // members give 1, 2, 3, 4.
        choices.Set(g, chosen);
    }
    state.m_nGroupCount = options.nGroups;
}

