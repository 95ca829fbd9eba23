/*
 * Splits a read into pieces, queues them for worker threads that run Serve, and joins the pieces'
 * counts again in Take. A piece goes from m_queue to a thread, which reads it with the lock
 * released and then stores the result in its job in m_jobs. The job's nLeft and nRunning tell the
 * waiting side when it may go on. A job stays in m_jobs until Take, Forget or ForgetAll removes
 * it.
 */
#include "CReadPool.h"

#include <algorithm>

bool CReadPool::StartThreads()
{
    if (m_handOff.IsStarted())
        return true;
    // As many threads as the system gives, up to kThreads: fewer only
    // means fewer reads in flight.
    for (size_t i = 0; i < kThreads; ++i)
        if (!m_handOff.Start([this] { Serve(); }))
            break;
    return m_handOff.IsStarted();
}

bool CReadPool::Queue(int nKey, const CReadOnlyFile& file, uint64_t nOffset, char* pBuffer, size_t nCount)
{
    if (!StartThreads())
        return false;
    {
        const CHandOff::Lock lock = m_handOff.Hold();
        Job& job = m_jobs[nKey];
        // A read of 2.5 MiB makes three pieces of 1, 1 and 0.5 MiB. A read of no bytes still makes
        // one piece, asked for 0, so it is served and taken like the others.
        const size_t nPieces = std::max<size_t>(1, (nCount + kPiece - 1) / kPiece);
        job.pieces.assign(nPieces, {});
        job.asked.assign(nPieces, 0);
        job.nLeft = nPieces;
        for (size_t i = 0; i < nPieces; ++i) {
            const size_t nStart = i * kPiece;
            job.asked[i] = std::min(kPiece, nCount - std::min(nCount, nStart));
            m_queue.push_back({nKey, i, &file, nOffset + nStart, pBuffer + nStart, job.asked[i]});
        }
    }
    m_handOff.Wake();
    return true;
}

void CReadPool::Serve()
{
    CHandOff::Lock lock = m_handOff.Hold();
    for (;;) {
        if (!m_handOff.Wait(lock, [this] { return !m_queue.empty(); }))
            return;
        const Piece piece = m_queue.front();
        m_queue.pop_front();
        // Counted under the same lock as the pop: a Forget in between would otherwise see the
        // piece neither queued nor running, and erase its job.
        ++m_jobs.at(piece.nKey).nRunning;
        lock.unlock();
        Result result;
        std::exception_ptr error;
        try {
            result.nGot = piece.pFile->ReadAt(piece.nOffset, piece.pBuffer, piece.nCount);
        } catch (const CFileException& failure) {
            result.nError = failure.GetError();
        } catch (...) {
            // Memory running out, say: it reaches the reader's thread.
            error = std::current_exception();
        }
        lock.lock();
        // The job is still there: Take waits for nLeft and Forget for nRunning, and both count
        // this piece until the lines below.
        Job& job = m_jobs.at(piece.nKey);
        job.pieces[piece.nIndex] = result;
        if (error && !job.error)
            job.error = error;
        --job.nRunning;
        --job.nLeft;
        m_handOff.Wake();
    }
}

template <typename Ready>
void CReadPool::WaitFor(CHandOff::Lock& lock, Ready ready, const std::function<void()>& tick)
{
    while (!m_handOff.WaitOrTick(lock, ready)) {
        if (tick) {
            // Unlocked because tick may call DropQueuedBut, which takes the lock itself.
            lock.unlock();
            tick();
            lock.lock();
        }
    }
}

CReadPool::Result CReadPool::Take(int nKey, const std::function<void()>& tick)
{
    CHandOff::Lock lock = m_handOff.Hold();
    WaitFor(lock, [&] { return m_jobs[nKey].nLeft == 0; }, tick);
    Job job = std::move(m_jobs[nKey]);
    m_jobs.erase(nKey);
    lock.unlock();
    if (job.error)
        std::rethrow_exception(job.error);
    if (job.bDropped)
        return {0, 0, true};
    // The bytes run on only as far as every piece before came back whole.
    Result total;
    // If three pieces were asked for 1 MiB each and got 1, 0.5 and 1, the total is 1.5 MiB: the
    // third piece's bytes lie beyond a gap. An error after the short piece is not looked at
    // either.
    for (size_t i = 0; i < job.pieces.size(); ++i) {
        if (job.pieces[i].nError != 0)
            return {0, job.pieces[i].nError};
        total.nGot += job.pieces[i].nGot;
        if (job.pieces[i].nGot < job.asked[i])
            break;
    }
    return total;
}

// The caller holds the lock. Running pieces stay counted in nLeft, so Take of a partly dropped
// read still waits for them before it returns bDropped.
void CReadPool::DropQueued(const std::function<bool(const Piece&)>& which)
{
    for (auto it = m_queue.begin(); it != m_queue.end();) {
        if (!which(*it)) {
            ++it;
            continue;
        }
        Job& job = m_jobs.at(it->nKey);
        --job.nLeft;
        job.bDropped = true;
        it = m_queue.erase(it);
    }
}

void CReadPool::Forget(int nKey)
{
    if (!IsQueued(nKey))
        return;
    CHandOff::Lock lock = m_handOff.Hold();
    DropQueued([nKey](const Piece& piece) { return piece.nKey == nKey; });
    // A running piece still writes into the caller's buffer, so returning earlier would let that
    // buffer be reused under it.
    WaitFor(lock, [&] { return m_jobs[nKey].nRunning == 0; }, nullptr);
    m_jobs.erase(nKey);
}

void CReadPool::ForgetAll()
{
    if (m_jobs.empty())
        return;
    CHandOff::Lock lock = m_handOff.Hold();
    DropQueued([](const Piece&) { return true; });
    WaitFor(
        lock,
        [this] {
            return std::all_of(m_jobs.begin(), m_jobs.end(), [](const auto& entry) { return entry.second.nRunning == 0; });
        },
        nullptr);
    m_jobs.clear();
}

void CReadPool::DropQueuedBut(int nKey)
{
    {
        const CHandOff::Lock lock = m_handOff.Hold();
        DropQueued([nKey](const Piece& piece) { return piece.nKey != nKey; });
    }
    m_handOff.Wake();
}
