#pragma once

#include "WorkloadPlan.h"

#include <cstdint>
#include <string>
#include <vector>

// Writes a planned tree to disk and works out, from the bytes it wrote, the
// facts a benchmark checks finders against: which files are identical, and
// how much of each file any finder must read.
class CTreeWriter
{
public:
    explicit CTreeWriter(std::string strRoot) : m_strRoot(std::move(strRoot)) {}

    // Creates the root (which must not exist yet), the folders and the files.
    // False, with a message on standard error, at the first failure.
    bool Write(const WorkloadPlan& plan);

    // Groups of identical files: sorted paths, one a line, an empty line
    // after each group, groups sorted by their first path.
    bool WriteGroups(const std::string& strFile) const;

    // One line per file a finder must read: "<bytes by the first-block rule>
    // TAB <bytes to tell it apart> TAB <path>". Files of a size no other file
    // has are left out.
    bool WriteManifest(const std::string& strFile) const;

    // key=value facts about the tree, for the report.
    bool WriteInfo(const std::string& strFile) const;

private:
    struct Written
    {
        std::string strPath;
        uint64_t nSize;
        uint64_t nHashA;
        uint64_t nHashB;
        uint64_t nDistinctAfter;
    };

    bool WriteFile(const PlannedFile& file);
    void FindGroups();
    uint64_t RuleBytes(size_t nFile) const;
    uint64_t TightBytes(size_t nFile) const;

    std::string m_strRoot;
    size_t m_nFolders = 0;
    std::vector<Written> m_files;
    std::vector<std::vector<size_t>> m_groups; // indices into m_files
    std::vector<bool> m_inGroup;
    std::vector<bool> m_sizeShared;
    std::vector<char> m_buffer;
};
