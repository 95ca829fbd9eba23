#include "CDeviceTable.h"

#include "LocalFileSystems.h"

#include <algorithm>

namespace {

// Stored as DeviceKind + 1; 0: every device as its file system is.
std::atomic<int> g_nTakenAs{0};

} // namespace

const CDeviceTable::Policy& CDeviceTable::PolicyOf(DeviceKind kind)
{
    // A round-trip file system answers requests in different folders side
    // by side while it answers those within one folder one at a time: 12
    // listers keep it busy, their descriptors together as many as one
    // lister's.
    static constexpr Policy kLocal{1, true, false, true, false};
    static constexpr Policy kRoundTrip{12, false, true, false, true};
    return kind == DeviceKind::RoundTrip ? kRoundTrip : kLocal;
}

void CDeviceTable::TakeEveryDeviceAs(std::optional<DeviceKind> kind)
{
    g_nTakenAs = kind ? static_cast<int>(*kind) + 1 : 0;
}

std::optional<DeviceKind> CDeviceTable::KnownKindOf(dev_t nDevice) const
{
    const std::lock_guard lock(m_mutex);
    for (const auto& [nKnown, kind] : m_devices)
        if (nKnown == nDevice)
            return kind;
    return std::nullopt;
}

DeviceKind CDeviceTable::KindOf(dev_t nDevice, int nFd)
{
    if (const std::optional<DeviceKind> known = KnownKindOf(nDevice))
        return *known;
    // Asked without the lock: a round-trip file system may take its time.
    const int nTakenAs = g_nTakenAs;
    const DeviceKind kind = nTakenAs != 0            ? static_cast<DeviceKind>(nTakenAs - 1)
        : IsTrustedLocalFileSystem(nFd)              ? DeviceKind::Local
                                                     : DeviceKind::RoundTrip;
    const std::lock_guard lock(m_mutex);
    for (const auto& [nKnown, knownKind] : m_devices)
        if (nKnown == nDevice)
            return knownKind; // another thread asked meanwhile
    m_devices.emplace_back(nDevice, kind);
    return kind;
}

unsigned CDeviceTable::ListersWanted(bool bSecondCore) const
{
    const std::lock_guard lock(m_mutex);
    unsigned nWanted = 0;
    for (const auto& [nDevice, kind] : m_devices) {
        const Policy& policy = PolicyOf(kind);
        if (bSecondCore || !policy.bListersNeedCore)
            nWanted = std::max(nWanted, policy.nListers);
    }
    return nWanted;
}
