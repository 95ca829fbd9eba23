#pragma once

#include "CBulkTrashMove.h"
#include "CCopyChoices.h"
#include "CLinkReplacer.h"

#include <atomic>
#include <functional>
#include <vector>

class CGroupTable;

// What became of the chosen copies of one group, in group order.
struct GroupLinkResult
{
    int nGroup = -1;
    int nKept = -1; // the position of the member they now are names of
    std::vector<LinkedFile> files;
};

// Replaces the chosen copies of every group by hard links to the member
// that stays, group by group, with every check of CLinkReplacer. Made to
// run off the window's thread as CBulkTrashMove is: it only reads the
// groups and their folder table, which must stay as they are until Run
// returns, and takes its own copy of the choices; whoever holds the groups
// then takes the results in (TakeInLinkResults). A stop is looked at
// between two files: each file is replaced whole or left as it was.
class CBulkLinkReplace
{
public:
    CBulkLinkReplace(const CGroupTable& groups, const CCopyChoices& choices);

    // Told after each file, on the thread that does the replacing; the
    // bytes are those of the copies done with.
    using Progress = std::function<void(const BulkMoveCount& done)>;

    std::vector<GroupLinkResult> Run(const std::atomic<bool>& bStop, const Progress& progress = {});
    bool Stopped() const { return m_bStopped; }

private:
    CLinkReplacer m_replacer;
    const CGroupTable& m_groups;
    CCopyChoices m_choices;
    bool m_bStopped = false;
};
