#pragma once

#include "CCopyChoices.h"
#include "CTrashMover.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

class CFreedesktopTrash;
class CGroupTable;

// Files and bytes: of the whole move, or of the part done.
struct BulkMoveCount
{
    uint64_t nFiles = 0;
    uint64_t nBytes = 0;
};

// What became of the chosen copies of one group, in group order.
struct GroupMoveResult
{
    int nGroup = -1;
    int nKept = -1;  // the position of the member they were compared with
    std::vector<TrashedFile> files;
};

// Moves the chosen copies of every group to the trash, group by group, with
// every check of a single group's move (CTrashMover): one member of each
// group always stays, and each file is moved only while it is still the
// file the run listed and still holds the bytes of a member that stays.
//
// Made to run off the window's thread: it only reads the groups and their
// folder table, which must stay as they are until Run returns, and takes
// its own copy of the choices. Whoever holds the groups then takes the
// results in (TakeInMoveResults). A stop is looked at between two files,
// never inside one: a file is moved whole or left where it is.
//
// The trash's info files are flushed to the disk together, every so many
// files and at the end, not one by one: a flush for each file would cost
// ten times the moves themselves.
class CBulkTrashMove
{
public:
    CBulkTrashMove(CFreedesktopTrash& trash, const CGroupTable& groups, const CCopyChoices& choices);

    // What the choices add up to; a choice beyond a group's end counts nothing.
    static BulkMoveCount CountChosen(const CGroupTable& groups, const CCopyChoices& choices);

    // Told after each file, on the thread that runs the move.
    using Progress = std::function<void(const BulkMoveCount& done)>;

    // Moves until every chosen copy is done or bStop reads true. Returns
    // what became of each file it came to, by group.
    std::vector<GroupMoveResult> Run(const std::atomic<bool>& bStop, const Progress& progress = {});
    // Whether the last Run stopped before its end.
    bool Stopped() const { return m_bStopped; }

private:
    CFreedesktopTrash& m_trash;
    CTrashMover m_mover;
    const CGroupTable& m_groups;
    CCopyChoices m_choices;
    bool m_bStopped = false;
};
