/*
 * Holds the chosen positions in a map that has no empty entries, so a group without a choice is
 * simply absent and the totals can walk the map as it stands. New choices and renumbered ones both
 * go through Set, which keeps them sorted and unique. The listener runs after the map is updated,
 * so it sees the new state.
 */
#include "CCopyChoices.h"

#include <algorithm>

const std::vector<int>& CCopyChoices::Of(int nGroup) const
{
    static const std::vector<int> none;
    const auto it = m_chosen.find(nGroup);
    return it == m_chosen.end() ? none : it->second;
}

void CCopyChoices::Withdraw(int nGroup)
{
    m_withdrawn.insert(nGroup);
    m_chosen.erase(nGroup);
    Changed();
}

void CCopyChoices::Set(int nGroup, std::vector<int> positions)
{
    if (IsWithdrawn(nGroup))
        positions.clear();
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    if (positions.empty())
        m_chosen.erase(nGroup);
    else
        m_chosen[nGroup] = std::move(positions);
    Changed();
}

void CCopyChoices::MembersLeft(int nGroup, const std::vector<int>& removed)
{
    const auto it = m_chosen.find(nGroup);
    if (it == m_chosen.end() || removed.empty())
        return;
    std::vector<int> kept;
    for (const int nPosition : it->second)
    {
        // The distance to nBefore is how many removed positions lie below this one: with 1 and 3
        // removed, 4 becomes 2 and 3 is dropped.
        const auto nBefore = std::lower_bound(removed.begin(), removed.end(), nPosition);
        if (nBefore != removed.end() && *nBefore == nPosition)
            continue;
        kept.push_back(nPosition - static_cast<int>(nBefore - removed.begin()));
    }
    Set(nGroup, std::move(kept));
}

std::vector<int> CCopyChoices::Groups() const
{
    std::vector<int> groups;
    for (const auto& [nGroup, positions] : m_chosen)
        groups.push_back(nGroup);
    return groups;
}

size_t CCopyChoices::FileCount() const
{
    size_t nFiles = 0;
    for (const auto& [nGroup, positions] : m_chosen)
        nFiles += positions.size();
    return nFiles;
}
