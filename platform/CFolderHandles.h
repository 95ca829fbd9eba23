#pragma once

#include "CString.h"

#include <string>
#include <unordered_map>

// Open descriptors of folders, kept so that files in them can be opened
// relative to their folder: the system then looks up one name instead of
// every folder on the way down. At most nMaxOpen stay open; once that many
// are, further folders are not kept (their files are opened by full path),
// since files come in no useful order and evicting would only add opens.
class CFolderHandles
{
public:
    explicit CFolderHandles(size_t nMaxOpen) : m_nMaxOpen(nMaxOpen) {}
    ~CFolderHandles() { CloseAll(); }
    CFolderHandles(const CFolderHandles&) = delete;
    CFolderHandles& operator=(const CFolderHandles&) = delete;

    // The folder's descriptor, opened on first use; -1 when it is not kept
    // or cannot be opened.
    int Get(const CString& strFolder);
    void CloseAll();

private:
    size_t m_nMaxOpen;
    std::unordered_map<std::string, int> m_open;
};
