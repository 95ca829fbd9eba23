#pragma once

#include "CString.h"

#include <functional>
#include <string>
#include <string_view>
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
    int Get(std::string_view folder);
    void CloseAll();

private:
    struct Hash
    {
        using is_transparent = void;
        size_t operator()(std::string_view sv) const noexcept { return std::hash<std::string_view>()(sv); }
    };

    size_t m_nMaxOpen;
    std::unordered_map<std::string, int, Hash, std::equal_to<>> m_open;
};
