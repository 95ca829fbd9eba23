#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

// The one way work passes between threads in a run: a worker thread that
// lives for one stage (or a few alike, taking work from the same place),
// and what it shares with the thread that started it, guarded by one mutex. Whoever changes shared state does so with the lock
// held and then wakes the other side; whoever waits, waits until what it
// needs is there or the worker is told to stop. Nothing here ever sleeps
// for a while to look again.
//
// The only timed wait is WaitOrTick, for the run's own thread: the cancel
// signal is a flag nobody can wake a wait with (a file another instance
// writes, or a flag set by a signal handler), and the status must move
// while a long read goes on elsewhere, so that thread comes back every
// tick to look at both, whether or not anything changed.
class CHandOff
{
public:
    using Lock = std::unique_lock<std::mutex>;
    static constexpr std::chrono::milliseconds kTick{10};

    CHandOff() = default;
    ~CHandOff() { StopAndJoin(); }
    CHandOff(const CHandOff&) = delete;
    CHandOff& operator=(const CHandOff&) = delete;

    // Starts a worker (each call one more, all under this one lock). False
    // when the system gives no thread (a process or thread limit): the
    // stage then does without it.
    bool Start(std::function<void()> work)
    {
        try {
            m_workers.emplace_back(std::move(work));
        } catch (const std::system_error&) {
            return false;
        }
        return true;
    }
    bool IsStarted() const { return !m_workers.empty(); }

    // Tells the workers to stop, wakes every wait, and waits for each to
    // end. Once stopped, a hand-off stays stopped.
    void StopAndJoin()
    {
        {
            std::lock_guard lock(m_mutex);
            m_bStop.store(true, std::memory_order_relaxed);
        }
        m_changed.notify_all();
        for (std::thread& worker : m_workers)
            if (worker.joinable())
                worker.join();
    }
    // Also read without the lock, by a worker between steps of its work.
    bool IsStopping() const { return m_bStop.load(std::memory_order_relaxed); }
    const std::atomic<bool>& StopFlag() const { return m_bStop; }

    Lock Hold() { return Lock(m_mutex); }
    // After shared state changed (with the lock held, or just after).
    void Wake() { m_changed.notify_all(); }

    // For the worker, with the lock held: waits until ready() holds, or a
    // stop. False when told to stop.
    template <typename Ready>
    bool Wait(Lock& lock, Ready ready)
    {
        m_changed.wait(lock, [&] { return IsStopping() || ready(); });
        return !IsStopping();
    }
    // For the run's thread, with the lock held: unless ready() holds
    // already, waits until woken, or a tick at the latest. True when
    // ready() holds (a stop makes no difference here).
    template <typename Ready>
    bool WaitOrTick(Lock& lock, Ready ready)
    {
        if (ready())
            return true;
        m_changed.wait_for(lock, kTick);
        return ready();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::atomic<bool> m_bStop{false};
    std::vector<std::thread> m_workers;
};
