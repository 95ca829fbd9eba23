#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <set>
#include <vector>

// The copies chosen for the trash in each group of a result, by their
// positions in the group (ascending). A group never has all of its members
// chosen: whoever sets a choice keeps at least one member out of it.
//
// It also holds which groups the result list no longer shows: a group taken
// off the list is out of reach of every later choice, total and move, so
// no rule can choose in it again behind the user's back.
class CCopyChoices
{
public:
    // No copy chosen; groups taken off the list stay off.
    void Clear()
    {
        m_chosen.clear();
        Changed();
    }
    // A new result: nothing chosen, every group listed.
    void Reset()
    {
        m_withdrawn.clear();
        Clear();
    }
    // The group's line left the list: its choice goes, and no later Set
    // reaches it.
    void Withdraw(int nGroup);
    bool IsWithdrawn(int nGroup) const { return m_withdrawn.count(nGroup) != 0; }
    // Told after every change, whoever makes it (the window enables its
    // commands by it).
    void SetListener(std::function<void()> listener) { m_listener = std::move(listener); }

    // The chosen positions of the group; empty when none are chosen.
    const std::vector<int>& Of(int nGroup) const;
    // Replaces the group's choice; positions are sorted and made unique.
    // A withdrawn group keeps none.
    void Set(int nGroup, std::vector<int> positions);
    // The group lost the members at the removed positions (ascending):
    // those leave the choice and the later ones move up.
    void MembersLeft(int nGroup, const std::vector<int>& removed);

    // The groups that have a choice, ascending.
    std::vector<int> Groups() const;
    // Chosen files over all groups.
    size_t FileCount() const;

private:
    void Changed()
    {
        if (m_listener)
            m_listener();
    }

    std::map<int, std::vector<int>> m_chosen;
    std::set<int> m_withdrawn;
    std::function<void()> m_listener;
};
