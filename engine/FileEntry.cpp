/*
 * Fills file records with a name and a folder path relative to a root, and joins the three back
 * into a full path.
 */
#include "FileEntry.h"

#include <cstring>

bool MakeFileEntry(FileEntry& entry, std::string_view name, std::string_view subPath, uint64_t nSize, int32_t nState)
{
    // Checked before any copying, so a refusal leaves the entry untouched.
    if (!FitsPathLimit(name) || !FitsPathLimit(subPath))
        return false;
    std::memcpy(entry.szName, name.data(), name.size());
    entry.szName[name.size()] = '\0';
    std::memcpy(entry.szSubPath, subPath.data(), subPath.size());
    entry.szSubPath[subPath.size()] = '\0';
    entry.nSize = nSize;
    entry.nState = nState;
    return true;
}

CString JoinPath(const CString& strRoot, std::string_view relative)
{
    CString strPath(strRoot);
    // Empty is tested first because back() needs a character; root "/" with "a" gives "/a".
    if (strPath.IsEmpty() || strPath.view().back() != '/')
        strPath += "/";
    strPath += relative;
    return strPath;
}

CString GetFullPath(const CString& strRoot, const FileEntry& entry)
{
    // Without this case, root "/r" would give "/r//name".
    if (entry.szSubPath[0] == '\0')
        return JoinPath(strRoot, entry.szName);
    CString strPath = JoinPath(strRoot, entry.szSubPath);
    strPath += "/";
    strPath += entry.szName;
    return strPath;
}
