#include "CFolderDescriptors.h"

#include "FolderDescriptor.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <string>

CFolderDescriptors::CFolderDescriptors(const CFolderTable& folders, size_t nMaxOpen)
    : m_folders(folders), m_nMaxOpen(std::max<size_t>(nMaxOpen, 1))
{
}

CFolderDescriptors::~CFolderDescriptors()
{
    m_held.clear();
    CloseAll();
    for (int& nRootFd : m_rootFds)
        CloseDescriptor(nRootFd);
}

int& CFolderDescriptors::Slot(uint32_t nFolder)
{
    if (nFolder >= m_fdOf.size())
        m_fdOf.resize(std::max<size_t>(nFolder + 1, m_folders.GetCount()), -1);
    return m_fdOf[nFolder];
}

int CFolderDescriptors::Get(uint32_t nFolder, int& nError)
{
    if (m_folders.IsRoot(nFolder)) {
        const int nSide = m_folders.SideOf(nFolder) - 1;
        constexpr uint32_t kNoFolder = UINT32_MAX;
        while (m_rootFds[nSide] < 0) {
            m_rootFds[nSide] = OpenFolderPath(m_folders.RootOf(nFolder), m_rootErrors[nSide]);
            if (m_rootFds[nSide] < 0 && !MadeRoom(m_rootErrors[nSide], kNoFolder))
                break;
        }
        nError = m_rootErrors[nSide];
        return m_rootFds[nSide];
    }
    const int nFd = Slot(nFolder);
    return nFd >= 0 ? nFd : Open(nFolder, nError);
}

CFolderDescriptors::HoldId CFolderDescriptors::Hold()
{
    return ++m_nLastHold;
}

int CFolderDescriptors::Get(uint32_t nFolder, int& nError, HoldId nHold)
{
    const int nFd = Get(nFolder, nError);
    // Roots stay open for the whole run: nothing to hold.
    if (nFd >= 0 && !m_folders.IsRoot(nFolder))
        m_held.emplace_back(nHold, nFolder);
    return nFd;
}

void CFolderDescriptors::Release(HoldId nHold)
{
    std::erase_if(m_held, [nHold](const auto& held) { return held.first == nHold; });
}

// Opens the folder and every folder between it and its nearest ancestor
// that still has a descriptor, top down.
int CFolderDescriptors::Open(uint32_t nFolder, int& nError)
{
    std::vector<uint32_t> chain;
    uint32_t nAncestor = nFolder;
    while (!m_folders.IsRoot(nAncestor) && Slot(nAncestor) < 0) {
        chain.push_back(nAncestor);
        nAncestor = m_folders.ParentOf(nAncestor);
    }
    int nParentFd = Get(nAncestor, nError);
    if (nParentFd >= 0 && chain.size() >= 2) {
        // Most folders are several names below the nearest one still open:
        // one call for all of them where the system allows it.
        int nFd = -1;
        do
            nFd = OpenBelow(nParentFd, chain, nError);
        while (nFd < 0 && MadeRoom(nError, nAncestor));
        if (nFd >= 0 || nError != ENOSYS) {
            if (nFd >= 0)
                Keep(nFolder, nFd);
            return nFd;
        }
    }
    // One name at a time. Each folder on the way is kept like any other,
    // so keeping the next may give back the one before: it has done its
    // part once the next is open.
    uint32_t nParent = nAncestor;
    for (auto it = chain.rbegin(); it != chain.rend() && nParentFd >= 0; ++it) {
        nParentFd = OpenChild(nParent, nParentFd, *it, nError);
        nParent = *it;
    }
    return nParentFd;
}

// Opens nFolder inside nParent, open as nParentFd, and keeps it; out of
// descriptors, gives back others (never the parent's) until it opens or
// none is left to give.
int CFolderDescriptors::OpenChild(uint32_t nParent, int nParentFd, uint32_t nFolder, int& nError)
{
    int nFd = -1;
    do
        nFd = OpenChildFolder(nParentFd, m_folders.NameOf(nFolder), nError);
    while (nFd < 0 && MadeRoom(nError, nParent));
    if (nFd >= 0)
        Keep(nFolder, nFd);
    return nFd;
}

// After an open failed for nError: when the system had no descriptor left,
// gives back the oldest kept one that is neither held nor nInUse, and
// keeps no more than are left from then on. False when the open is not to
// be tried again.
bool CFolderDescriptors::MadeRoom(int nError, uint32_t nInUse)
{
    if (nError != EMFILE && nError != ENFILE)
        return false;
    if (!GiveBackOldest(nInUse))
        return false;
    m_nMaxOpen = std::max<size_t>(std::min(m_nMaxOpen, m_kept.size()), 1);
    return true;
}

bool CFolderDescriptors::GiveBackOldest(uint32_t nInUse)
{
    const auto isHeld = [this](uint32_t nKept) {
        return std::any_of(m_held.begin(), m_held.end(), [nKept](const auto& held) { return held.second == nKept; });
    };
    const auto it = std::find_if(m_kept.begin(), m_kept.end(),
                                 [&](uint32_t nKept) { return nKept != nInUse && !isHeld(nKept); });
    if (it == m_kept.end())
        return false;
    int& nFd = Slot(*it);
    CloseDescriptor(nFd);
    nFd = -1;
    m_kept.erase(it);
    return true;
}

// The folders of the chain (nearest first) opened below nDirFd in one call;
// ENOSYS when that cannot be done.
int CFolderDescriptors::OpenBelow(int nDirFd, const std::vector<uint32_t>& chain, int& nError)
{
    std::string strRelative;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (it != chain.rbegin())
            strRelative += '/';
        strRelative += m_folders.NameOf(*it);
    }
    if (strRelative.size() >= PATH_MAX) {
        nError = ENOSYS;
        return -1;
    }
    return OpenFolderBelow(nDirFd, strRelative.c_str(), nError);
}

void CFolderDescriptors::Keep(uint32_t nFolder, int nFd)
{
    // The oldest that no pending batch names makes room.
    while (m_kept.size() >= m_nMaxOpen && GiveBackOldest(nFolder)) {
    }
    Slot(nFolder) = nFd;
    m_kept.push_back(nFolder);
}

bool CFolderDescriptors::CloseAll()
{
    // Only ever called with no batch in flight: a held descriptor given
    // back here could be reused under a batch's feet.
    assert(m_held.empty());
    const bool bAny = !m_kept.empty();
    m_nMaxOpen = std::max<size_t>(std::min(m_nMaxOpen, m_kept.size() / 2), 1);
    for (uint32_t nFolder : m_kept) {
        CloseDescriptor(m_fdOf[nFolder]);
        m_fdOf[nFolder] = -1;
    }
    m_kept.clear();
    return bAny;
}
