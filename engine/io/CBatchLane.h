#pragma once

#include "CBatchReader.h"
#include "CHandOff.h"

#include <atomic>
#include <exception>
#include <functional>
#include <span>
#include <utility>

// A second lane for first-block batches: a thread with a batch reader of
// its own, reading one batch at a time while the refiner's thread reads
// another, so that the system works on two batches of a large size class
// at once. The lane only reads: descriptors, outcomes, reports and the
// cancel signal stay with the refiner's thread, which hands over requests
// it prepared and takes them back once the lane is done.
//
// The thread starts with the first batch; when it cannot be started, the
// lane says it is unusable and the refiner reads on alone.
class CBatchLane
{
public:
    CBatchLane() = default;
    ~CBatchLane();
    CBatchLane(const CBatchLane&) = delete;
    CBatchLane& operator=(const CBatchLane&) = delete;

    // False once the thread could not start or its reader has no ring.
    bool IsUsable() const { return m_bUsable; }
    bool IsBusy() const { return m_bBusy; }

    // Hands a batch over; the requests (and the buffers and descriptors
    // they name) must stay as they are until Wait returns. False when the
    // lane cannot take it: the requests are then untouched.
    bool Start(std::span<CBatchReader::Request> requests);
    // Waits for the batch handed over, asking keepGoing every tick of the
    // hand-off; once it says no, the batch is called off and still
    // waited for. False when it was called off; what the batch threw is
    // thrown here.
    bool Wait(const std::function<bool()>& keepGoing);

    // As CBatchReader's, for the lane's reader; only while not busy.
    bool TakeBuffersLost() { return std::exchange(m_bBuffersLost, false); }
    bool GiveUp();
    // As CBatchReader's, for the lane's reader; before the lane starts.
    void TrustReadsWhere(DeviceQuestion trustsReads) { m_reader.TrustReadsWhere(std::move(trustsReads)); }

private:
    void Serve();

    // Shared with the lane's thread, under m_handOff:
    std::span<CBatchReader::Request> m_requests; // the batch handed over, while busy
    bool m_bHanded = false;  // a batch waits for the thread
    bool m_bFinished = false; // the thread is done with it
    bool m_bCompleted = true; // its reader's answer: false when called off
    std::exception_ptr m_error; // what reading it threw
    bool m_bReaderAvailable = true;   // as the lane's reader said after it
    bool m_bReaderLostBuffers = false;
    std::atomic<bool> m_bCallOff{false}; // read by the lane's reader as it waits for the system

    // The refiner's own view, brought up to date as it waits.
    bool m_bBusy = false;
    bool m_bUsable = true;
    bool m_bBuffersLost = false;

    CBatchReader m_reader; // used on the lane's thread, or while it is idle
    CHandOff m_handOff;    // last: its thread is joined before the rest goes
};
