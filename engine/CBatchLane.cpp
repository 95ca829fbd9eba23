#include "CBatchLane.h"

#include <chrono>
#include <exception>
#include <utility>
#include <system_error>

namespace {

// How often a wait for the lane asks whether to go on.
constexpr std::chrono::milliseconds kWaitStep{20};

} // namespace

CBatchLane::~CBatchLane()
{
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_bQuit = true;
    }
    m_bCallOff = true;
    m_changed.notify_all();
    m_thread.join();
    // A ring that still owes completions keeps the buffers it was given:
    // its reader never frees it, and the refiner abandons those buffers.
}

bool CBatchLane::Start(std::span<CBatchReader::Request> requests)
{
    if (!m_bUsable || m_bBusy)
        return false;
    if (!m_thread.joinable()) {
        try {
            m_thread = std::thread([this] { Serve(); });
        } catch (const std::system_error&) {
            // No thread to be had (a process or thread limit): read alone.
            m_bUsable = false;
            return false;
        }
    }
    {
        std::lock_guard lock(m_mutex);
        m_requests = requests;
        m_bHanded = true;
        m_bFinished = false;
    }
    m_bCallOff = false;
    m_bBusy = true;
    m_changed.notify_all();
    return true;
}

bool CBatchLane::Wait(const std::function<bool()>& keepGoing)
{
    if (!m_bBusy)
        return true;
    std::unique_lock lock(m_mutex);
    while (!m_bFinished) {
        if (m_changed.wait_for(lock, kWaitStep, [this] { return m_bFinished; }))
            break;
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
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_bQuit || m_bHanded; });
        if (m_bQuit)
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
        const bool bBuffersLost = m_reader.AreBuffersLost();
        lock.lock();
        m_error = error;
        m_bCompleted = bCompleted;
        m_bReaderAvailable = bAvailable;
        m_bReaderLostBuffers = bBuffersLost;
        m_bFinished = true;
        m_changed.notify_all();
    }
}
