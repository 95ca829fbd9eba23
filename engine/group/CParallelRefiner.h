#pragma once

#include "CHandOff.h"
#include "CSkippedEntries.h"
#include "ContentRefiner.h"

#include <deque>
#include <exception>
#include <functional>
#include <memory>

// Sorts size classes into identical sets on two threads: the run's own and a
// second one that takes the classes queued after the one the run waits for.
// Each class is sorted whole by one thread into a result of its own (its
// sets, the files it could not open, in their order, and any error), and
// results are handed to the run in the order the classes were queued, so
// the run sees exactly what one thread sorting them in turn would have seen.
// Only the run's thread shows progress and watches the cancel signal; the
// second thread only ever learns that it must stop.
class CParallelRefiner
{
public:
    struct ClassResult
    {
        std::vector<CContentRefiner::Candidate> candidates;
        uint64_t nRecordedSize = 0;
        size_t nMembers = 0;
        CIdenticalSets sets;
        ClassWork work;             // how far its sorting has come, for the run's status
        std::vector<SkippedEntry> skipped;
        std::exception_ptr error;   // what the sorting threw, to be rethrown by the run
        bool bCompleted = false;    // false when a cancel cut it short
    };

    // onSettledHere is called on the run's thread, onSettledThere on the
    // second one, as members' verdicts settle.
    CParallelRefiner(const CCancelSignal& cancel, CDispatchTimer& dispatch, const CFolderTable& folders,
                     CDeviceTable& devices, std::function<void(size_t)> onSettledHere,
                     std::function<void(size_t)> onSettledThere);
    ~CParallelRefiner();
    CParallelRefiner(const CParallelRefiner&) = delete;
    CParallelRefiner& operator=(const CParallelRefiner&) = delete;

    void Queue(std::vector<CContentRefiner::Candidate> candidates, uint64_t nRecordedSize);
    // Members of the classes queued and not yet collected.
    size_t GetQueuedMembers() const { return m_nQueuedMembers; }
    bool IsEmpty() const { return m_classes.empty(); }

    // How far the sorting of the earliest class queued has come, on
    // whichever thread sorts it; valid until CollectNext hands it over.
    const ClassWork& NextWork();

    // The result of the earliest class queued. Until it is ready the run's
    // thread sorts later classes itself, or waits, calling whileWaiting
    // every tick of the hand-off. Null when the cancel signal was seen.
    std::unique_ptr<ClassResult> CollectNext(const std::function<void()>& whileWaiting);

private:
    enum class Stage
    {
        Queued,
        Taken,
        Done
    };
    struct Entry
    {
        std::unique_ptr<ClassResult> pResult;
        Stage stage = Stage::Queued;
    };
    struct Worker
    {
        Worker(const CCancelSignal& cancel, CDispatchTimer& dispatch, const CFolderTable& folders,
               CDeviceTable& devices, std::function<void(size_t)> onSettled);
        CSkippedEntries skipped;
        std::vector<SkippedEntry>* pCollect = nullptr;
        CContentRefiner refiner;
    };

    Entry* TakeQueued(size_t nFrom);
    void Sort(Worker& worker, ClassResult& result);
    void RunSecondThread();

    const CCancelSignal& m_cancel;
    // Stopped (and joined) by the destructor, before the workers go.
    CHandOff m_handOff;
    CCancelSignal m_stopSignal{m_handOff.StopFlag()};
    CDispatchTimer m_noWindow;
    Worker m_here;
    Worker m_there;

    std::deque<Entry> m_classes;   // under m_handOff: queued and not yet collected, in order
    size_t m_nQueuedMembers = 0;   // the run's thread only
};
