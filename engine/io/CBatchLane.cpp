#include "CBatchLane.h"

#include <exception>
#include <utility>

CBatchLane::~CBatchLane()
{
    m_bCallOff = true;
    m_handOff.StopAndJoin();
    // A ring that still owes completions keeps the buffers it was given:
    // its reader never frees it, and the refiner abandons those buffers.
}

bool CBatchLane::Start(std::span<CBatchReader::Request> requests)
{
    if (!m_bUsable || m_bBusy)
        return false;
    if (!m_handOff.IsStarted() && !m_handOff.Start([this] { Serve(); })) {
        // No thread to be had: read alone.
        m_bUsable = false;
        return false;
    }
    {
        const CHandOff::Lock lock = m_handOff.Hold();
        m_requests = requests;
        m_bHanded = true;
        m_bFinished = false;
    }
    m_bCallOff = false;
    m_bBusy = true;
    m_handOff.Wake();
    return true;
}

bool CBatchLane::Wait(const std::function<bool()>& keepGoing)
{
    if (!m_bBusy)
        return true;
    CHandOff::Lock lock = m_handOff.Hold();
    while (!m_handOff.WaitOrTick(lock, [this] { return m_bFinished; })) {
        if (!m_bCallOff) {
            lock.unlock();
            const bool bGoOn = keepGoing();
            lock.lock();
            if (!bGoOn)
                m_bCallOff = true;
        }
    }
    m_bBusy = false;
    m_requests = {};
    m_bUsable = m_bUsable && m_bReaderAvailable;
    m_bBuffersLost = m_bBuffersLost || m_bReaderLostBuffers;
    if (m_error)
        std::rethrow_exception(std::exchange(m_error, nullptr));
    return m_bCompleted;
}

bool CBatchLane::GiveUp()
{
    if (m_bBusy)
        return false;
    return m_reader.GiveUp();
}

void CBatchLane::Serve()
{
    CHandOff::Lock lock = m_handOff.Hold();
    for (;;) {
        if (!m_handOff.Wait(lock, [this] { return m_bHanded; }))
            return;
        m_bHanded = false;
        const std::span<CBatchReader::Request> requests = m_requests;
        lock.unlock();
        bool bCompleted = true;
        std::exception_ptr error;
        try {
            bCompleted = m_reader.Read(requests, [this] { return !m_bCallOff; });
        } catch (...) {
            // Memory running out, say: it reaches the refiner's thread,
            // as it would have had the batch been read there.
            error = std::current_exception();
        }
        const bool bAvailable = m_reader.IsAvailable();
        const bool bBuffersLost = m_reader.TakeBuffersLost();
        lock.lock();
        m_error = error;
        m_bCompleted = bCompleted;
        m_bReaderAvailable = bAvailable;
        m_bReaderLostBuffers = bBuffersLost;
        m_bFinished = true;
        m_handOff.Wake();
    }
}
