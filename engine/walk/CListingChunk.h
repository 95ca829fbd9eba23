#pragma once

#include "CFileFind.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One entry of a folder's listing, as the walk records it.
struct ListedEntry
{
    std::string_view name;
    uint64_t nLength = 0;
    FileId id;             // a regular file's, as examined
    int nError = 0;        // why it could not be examined
    bool bDots = false;
    bool bDirectory = false;
    bool bLink = false;
    bool bLast = false;    // the folder's listing ends with it

    // The finder's current match.
    static ListedEntry From(const CFileFind& finder, bool bLast);
};

// A run of consecutive entries of one folder, listed ahead of the thread
// that records them: a copy that owns its names, so the listing can move on.
class CListingChunk
{
public:
    static constexpr size_t kMaxEntries = 256;

    void Clear();
    void Add(const ListedEntry& entry);
    bool IsFull() const { return m_items.size() >= kMaxEntries; }
    size_t GetCount() const { return m_items.size(); }
    // Valid until the chunk is changed.
    ListedEntry At(size_t nIndex) const;

    // Set on the chunk holding the folder's last entry: why the listing
    // stopped before the folder's end (0 when it did not).
    bool m_bLast = false;
    int m_nEndError = 0;

private:
    struct Item
    {
        uint64_t nLength;
        FileId id;
        uint32_t nNameOffset;
        uint32_t nNameLength;
        int nError;
        uint8_t nFlags;
    };

    std::string m_names;
    std::vector<Item> m_items;
};
