/*
 * Turns a slash-separated path into a chain of folder entries, reusing those already in the table,
 * and makes a file record under the last one.
 */
#include "TestRecords.h"

#include <cstring>

namespace {

uint32_t FindOrAddFolder(CFolderTable& folders, uint32_t nParent, std::string_view name)
{
    for (uint32_t n = 1; n < folders.GetCount(); ++n)
        if (folders.ParentOf(n) == nParent && folders.NameOf(n) == name)
            return n;
    return folders.AddFolder(nParent, folders.StoreName(name));
}

} // namespace

FileEntry MakeRecord(CFolderTable& folders, std::string_view subPath, std::string_view name, uint64_t nSize,
                     int32_t nState)
{
    uint32_t nFolder = CFolderTable::kRoot;
    while (!subPath.empty()) {
        const size_t nSlash = subPath.find('/');
        nFolder = FindOrAddFolder(folders, nFolder, subPath.substr(0, nSlash));
        // For "a/b" the first pass leaves "b" and the second leaves nothing; without a slash,
        // substr above took the whole rest.
        subPath = nSlash == std::string_view::npos ? std::string_view() : subPath.substr(nSlash + 1);
    }
    return FileEntry{folders.StoreName(name), nSize, nFolder, static_cast<int16_t>(nState)};
}
