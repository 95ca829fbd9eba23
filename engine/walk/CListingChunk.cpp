/*
 * Packs a folder's entries into one shared string of names and an array of fixed-size items, and
 * rebuilds each entry on request. Names handed out are views into that string, so adding or
 * clearing can invalidate them.
 */
#include "CListingChunk.h"

namespace {

enum Flag : uint8_t { kDots = 1, kDirectory = 2, kLink = 4 };

} // namespace

ListedEntry ListedEntry::From(const CFileFind& finder, bool bLast)
{
    ListedEntry entry;
    entry.name = finder.GetFileName().view();
    entry.nLength = finder.GetLength();
    entry.id = finder.GetFileId();
    entry.nError = finder.GetMatchError();
    entry.bDots = finder.IsDots();
    entry.bDirectory = finder.IsDirectory();
    entry.bLink = finder.IsLink();
    entry.bLast = bLast;
    return entry;
}

void CListingChunk::Clear()
{
    m_names.clear();
    m_items.clear();
    m_bLast = false;
    m_nEndError = 0;
}

void CListingChunk::Add(const ListedEntry& entry)
{
    // Clear leaves the vector its capacity, so a chunk used again does not allocate its items
    // anew.
    if (m_items.empty())
        m_items.reserve(kMaxEntries);
    const uint8_t nFlags = (entry.bDots ? kDots : 0) | (entry.bDirectory ? kDirectory : 0) | (entry.bLink ? kLink : 0);
    // The offset is the names' length before this name is appended: after "a.txt", "b" gets offset
    // 5 and length 1. Offsets stay right when the string moves as it grows.
    m_items.push_back({entry.nLength, entry.id, static_cast<uint32_t>(m_names.size()), static_cast<uint32_t>(entry.name.size()),
                       entry.nError, nFlags});
    m_names += entry.name;
}

ListedEntry CListingChunk::At(size_t nIndex) const
{
    const Item& item = m_items[nIndex];
    ListedEntry entry;
    entry.name = std::string_view(m_names).substr(item.nNameOffset, item.nNameLength);
    entry.nLength = item.nLength;
    entry.id = item.id;
    entry.nError = item.nError;
    entry.bDots = (item.nFlags & kDots) != 0;
    entry.bDirectory = (item.nFlags & kDirectory) != 0;
    entry.bLink = (item.nFlags & kLink) != 0;
    entry.bLast = m_bLast && nIndex + 1 == m_items.size();
    return entry;
}
