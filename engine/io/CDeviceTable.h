#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <sys/types.h>
#include <utility>
#include <vector>

// What a device is to a run: how its requests are answered, and so how
// they are best made.
enum class DeviceKind
{
    Local,     // a local file system that answers at once and gives a file's bytes whole
    RoundTrip, // every request a round trip (FUSE, network shares): many in flight pay
};

// The devices a run meets, each with its kind, filled in as the walk (and
// the reading after it) meets them: the one place that asks whether a
// file system is local. Every decision about how to make requests (how
// many folders are listed at once, whether entries are examined many at
// once, whether the ring's reads are trusted, whether blocks are asked for
// ahead and in larger pieces) asks it for the device of the entry at
// hand. Shared by every thread of a run; its lock is held only to look a
// device up or add one, never while the system is asked.
class CDeviceTable
{
public:
    // How requests to a device of a kind are made: the one place these
    // bounds are set.
    struct Policy
    {
        // Folders listed at once ahead of the walk, beside it: threads
        // waiting on a round trip need no core, a local disk's lister needs
        // one of its own (bListersNeedCore: only where the machine has a
        // second).
        unsigned nListers;
        bool bListersNeedCore;
        bool bExamineManyAtOnce;   // a folder's entries examined many in one trip
        bool bTrustRingReads;      // the ring's reads give a file's bytes whole
        bool bReadsInFlight;       // blocks of the next files asked for at once, in larger pieces
    };
    static const Policy& PolicyOf(DeviceKind kind);

    // The kind of nDevice; the first time, asked of the system through nFd
    // (a descriptor of something on it).
    DeviceKind KindOf(dev_t nDevice, int nFd);
    // The kind, where the device was met already.
    std::optional<DeviceKind> KnownKindOf(dev_t nDevice) const;
    // The most listers the devices met so far call for, with or without a
    // second core.
    unsigned ListersWanted(bool bSecondCore) const;

    // For tests and benchmarks: every device taken as this kind (none: as
    // its file system is), in every run of the process.
    static void TakeEveryDeviceAs(std::optional<DeviceKind> kind);

private:
    mutable std::mutex m_mutex;
    std::vector<std::pair<dev_t, DeviceKind>> m_devices;
};
