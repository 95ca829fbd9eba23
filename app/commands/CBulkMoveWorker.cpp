/*
 * Runs a trash move on its own thread. Start resets the results, stop flag and counters before the
 * thread exists; the thread stores its results and then queues Finished; TakeResults joins it
 * before handing them over.
 */
#include "CBulkMoveWorker.h"

#include <system_error>

CBulkMoveWorker::CBulkMoveWorker(QObject* pParent) : QObject(pParent) {}

CBulkMoveWorker::~CBulkMoveWorker()
{
    // Set before the join, which would otherwise wait for the whole move.
    m_bStop = true;
    if (m_thread.joinable())
        m_thread.join();
}

bool CBulkMoveWorker::Start(const CGroupTable& groups, const CCopyChoices& choices)
{
    // The trash is looked up again for every move: the data folder may have
    // been set since.
    m_trash = CFreedesktopTrash();
    m_move = std::make_unique<CBulkTrashMove>(m_trash, groups, choices);
    m_total = CBulkTrashMove::CountChosen(groups, choices);
    m_results.clear();
    m_bStop = false;
    m_nFilesDone = 0;
    m_nBytesDone = 0;
    try {
        m_thread = std::thread([this] {
            m_results = m_move->Run(m_bStop, [this](const BulkMoveCount& done) {
                // Relaxed order is enough for a progress display; the two counters may be read
                // from slightly different moments.
                m_nFilesDone.store(done.nFiles, std::memory_order_relaxed);
                m_nBytesDone.store(done.nBytes, std::memory_order_relaxed);
            });
            QMetaObject::invokeMethod(this, &CBulkMoveWorker::Finished, Qt::QueuedConnection);
        });
    } catch (const std::system_error&) {
        m_move.reset();
        return false;
    }
    return true;
}

std::vector<GroupMoveResult> CBulkMoveWorker::TakeResults(bool& bStopped)
{
    if (m_thread.joinable())
        m_thread.join();
    // Read after the join, when the flag is final, and before the move is dropped.
    bStopped = m_move && m_move->Stopped();
    m_move.reset();
    return std::move(m_results);
}
