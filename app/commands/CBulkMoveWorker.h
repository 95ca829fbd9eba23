#pragma once

#include "CBulkTrashMove.h"
#include "FreedesktopTrash.h"

#include <QObject>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

// Moves every chosen copy to the trash on a thread of its own, so the
// window stays live. The window reads the progress whenever it likes (two
// counters), asks for a stop at any time (the move ends between two files),
// and hears of the end through Finished, queued to its own thread; it then
// takes the results.
//
// Threads: the move's thread starts in Start and is joined in TakeResults,
// or in the destructor, which stops the move first. From Start until the
// move is joined the groups and their folder table are only read, by both
// threads: the window changes no group while a move goes.
class CBulkMoveWorker : public QObject
{
    Q_OBJECT

public:
    CBulkMoveWorker(QObject* pParent = nullptr);
    ~CBulkMoveWorker() override;

    // Called on the window's thread, with no move going. False when no
    // thread could be had (nothing was moved).
    bool Start(const CGroupTable& groups, const CCopyChoices& choices);
    void Stop() { m_bStop = true; }
    bool IsGoing() const { return m_thread.joinable(); }

    BulkMoveCount Done() const { return {m_nFilesDone.load(), m_nBytesDone.load()}; }
    const BulkMoveCount& Total() const { return m_total; }

    // Once Finished has come: joins the move's thread and hands over what
    // became of each file. stopped tells whether it ended early.
    std::vector<GroupMoveResult> TakeResults(bool& bStopped);

signals:
    void Finished();

private:
    CFreedesktopTrash m_trash;
    std::unique_ptr<CBulkTrashMove> m_move;
    BulkMoveCount m_total;
    std::vector<GroupMoveResult> m_results;  // the move's thread's until joined
    std::atomic<bool> m_bStop{false};
    std::atomic<uint64_t> m_nFilesDone{0};
    std::atomic<uint64_t> m_nBytesDone{0};
    std::thread m_thread;
};
