#pragma once

#include "CString.h"

#include <cstdint>
#include <functional>
#include <vector>

// Entries a run could not list, examine or open. A run never drops one
// silently: each is counted, the first few are kept for the window's
// message, and a listener (the console) hears of every one as it happens.
struct SkippedEntry
{
    CString strPath;
    int nError = 0;
};

class CSkippedEntries
{
public:
    using Listener = std::function<void(const SkippedEntry& entry)>;
    static constexpr size_t kKept = 10;

    void SetListener(Listener listener) { m_listener = std::move(listener); }
    const Listener& GetListener() const { return m_listener; }
    void Add(CString strPath, int nError);
    void Clear();

    bool IsEmpty() const { return m_nCount == 0; }
    uint64_t GetCount() const { return m_nCount; }
    // The first kKept entries, in the order they were met.
    const std::vector<SkippedEntry>& First() const { return m_first; }

private:
    Listener m_listener;
    std::vector<SkippedEntry> m_first;
    uint64_t m_nCount = 0;
};
