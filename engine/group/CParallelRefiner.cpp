#include "CParallelRefiner.h"

#include <algorithm>
#include <system_error>

namespace {

// Two refiners share what the run may hold open.
constexpr int kRefiners = 2;

} // namespace

CParallelRefiner::Worker::Worker(const CCancelSignal& cancel, CDispatchTimer& dispatch, const CFolderTable& folders,
                                 CDeviceTable& devices, std::function<void(size_t)> onSettled)
    : refiner(cancel, dispatch, folders, devices, skipped, kRefiners)
{
    skipped.SetListener([this](const SkippedEntry& entry) {
        if (pCollect)
            pCollect->push_back(entry);
    });
    refiner.SetSettledCallback(std::move(onSettled));
}

CParallelRefiner::CParallelRefiner(const CCancelSignal& cancel, CDispatchTimer& dispatch,
                                   const CFolderTable& folders, CDeviceTable& devices,
                                   std::function<void(size_t)> onSettledHere,
                                   std::function<void(size_t)> onSettledThere)
    : m_cancel(cancel),
      m_here(cancel, dispatch, folders, devices, std::move(onSettledHere)),
      m_there(m_stopSignal, m_noWindow, folders, devices, std::move(onSettledThere))
{
    if (!m_handOff.Start([this] { RunSecondThread(); }))
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
}

CParallelRefiner::~CParallelRefiner()
{
    m_handOff.StopAndJoin();
}

void CParallelRefiner::Queue(std::vector<CContentRefiner::Candidate> candidates, uint64_t nRecordedSize)
{
    auto pResult = std::make_unique<ClassResult>();
    pResult->candidates = std::move(candidates);
    pResult->nRecordedSize = nRecordedSize;
    pResult->nMembers = pResult->candidates.size();
    m_nQueuedMembers += pResult->nMembers;
    {
        const CHandOff::Lock lock = m_handOff.Hold();
        m_classes.push_back({std::move(pResult), Stage::Queued});
    }
    m_handOff.Wake();
}

// The earliest class nobody has taken, past the first nFrom; called with
// the mutex held.
CParallelRefiner::Entry* CParallelRefiner::TakeQueued(size_t nFrom)
{
    for (size_t i = nFrom; i < m_classes.size(); ++i)
        if (Entry& entry = m_classes[i]; entry.stage == Stage::Queued) {
            entry.stage = Stage::Taken;
            return &entry;
        }
    return nullptr;
}

// Whatever goes wrong stays with the class, to reach the run when it comes
// to that class, just as it would have reached it with one thread.
void CParallelRefiner::Sort(Worker& worker, ClassResult& result)
{
    worker.pCollect = &result.skipped;
    try {
        result.bCompleted
            = worker.refiner.Refine(result.candidates, result.nRecordedSize, result.sets, &result.work);
    } catch (...) {
        result.error = std::current_exception();
    }
    worker.pCollect = nullptr;
    std::vector<CContentRefiner::Candidate>().swap(result.candidates);
}

void CParallelRefiner::RunSecondThread()
{
    CHandOff::Lock lock = m_handOff.Hold();
    for (;;) {
        // The class the run waits for is the run's own to sort: taking it
        // would leave that thread idle.
        const bool bGoOn = m_handOff.Wait(lock, [this] {
            return std::any_of(std::next(m_classes.begin(), m_classes.empty() ? 0 : 1), m_classes.end(),
                               [](const Entry& entry) { return entry.stage == Stage::Queued; });
        });
        if (!bGoOn)
            return;
        Entry* pEntry = TakeQueued(1);
        lock.unlock();
        Sort(m_there, *pEntry->pResult);
        lock.lock();
        pEntry->stage = Stage::Done;
        m_handOff.Wake();
    }
}

const ClassWork& CParallelRefiner::NextWork()
{
    const CHandOff::Lock lock = m_handOff.Hold();
    return m_classes.front().pResult->work;
}

std::unique_ptr<CParallelRefiner::ClassResult> CParallelRefiner::CollectNext(
    const std::function<void()>& whileWaiting)
{
    CHandOff::Lock lock = m_handOff.Hold();
    while (m_classes.front().stage != Stage::Done) {
        if (Entry* pEntry = TakeQueued(0)) {
            lock.unlock();
            Sort(m_here, *pEntry->pResult);
            lock.lock();
            pEntry->stage = Stage::Done;
            if (!pEntry->pResult->bCompleted && !pEntry->pResult->error)
                return nullptr; // the cancel signal was seen while sorting
            continue;
        }
        // Woken when the second thread finishes a class; every tick besides,
        // for the window, the countdown and the cancel signal.
        if (m_handOff.WaitOrTick(lock, [this] { return m_classes.front().stage == Stage::Done; }))
            break;
        lock.unlock();
        whileWaiting();
        const bool bCancelled = m_cancel.IsRaised();
        lock.lock();
        if (bCancelled)
            return nullptr;
    }
    std::unique_ptr<ClassResult> pResult = std::move(m_classes.front().pResult);
    m_classes.pop_front();
    m_nQueuedMembers -= pResult->nMembers;
    return pResult;
}
