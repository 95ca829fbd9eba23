#include "CFolderDescriptors.h"

#include "FolderDescriptor.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <climits>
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
        if (m_rootFds[nSide] < 0)
            m_rootFds[nSide] = OpenFolderPath(m_folders.RootOf(nFolder), m_rootErrors[nSide]);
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
        const int nFd = OpenBelow(nParentFd, chain, nError);
        if (nFd >= 0 || nError != ENOSYS) {
            if (nFd >= 0)
                Keep(nFolder, nFd);
            return nFd;
        }
    }
    for (auto it = chain.rbegin(); it != chain.rend() && nParentFd >= 0; ++it) {
        const int nFd = OpenChildFolder(nParentFd, m_folders.NameOf(*it), nError);
        if (nFd >= 0)
            Keep(*it, nFd);
        nParentFd = nFd;
    }
    return nParentFd;
}

// The folders of the chain (nearest first) opened below nDirFd in one call;
// ENOSYS when that cannot be done.
int CFolderDescriptors::OpenBelow(int nDirFd, const std::vector<uint32_t>& chain, int& nError) const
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
    if (m_kept.size() >= m_nMaxOpen) {
        // The oldest that no pending batch names.
        const auto isHeld = [this](uint32_t nKept) {
            return std::any_of(m_held.begin(), m_held.end(), [nKept](const auto& held) { return held.second == nKept; });
        };
        const auto it = std::find_if_not(m_kept.begin(), m_kept.end(), isHeld);
        if (it != m_kept.end()) {
            int& nOldest = Slot(*it);
            CloseDescriptor(nOldest);
            nOldest = -1;
            m_kept.erase(it);
        }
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
    for (uint32_t nFolder : m_kept) {
        CloseDescriptor(m_fdOf[nFolder]);
        m_fdOf[nFolder] = -1;
    }
    m_kept.clear();
    return bAny;
}
