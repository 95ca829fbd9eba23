#pragma once

#include "CFolderTable.h"

#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

// Descriptors of a run's folders, each opened relative to its parent's, so
// that no path is ever too long and no link inside the tree is followed.
// The roots' stay open; of the others at most nMaxOpen are kept, the
// oldest given back first, and a folder whose descriptor was given back is
// opened again from its nearest kept ancestor. Where the system has no
// descriptor left to give, older ones are given back to make room, and
// fewer are kept from then on: a folder at any depth is then reached from
// the nearest ancestor still held, one name at a time, holding no more
// than the folder on the way and the next.
class CFolderDescriptors
{
public:
    CFolderDescriptors(const CFolderTable& folders, size_t nMaxOpen);
    ~CFolderDescriptors();
    CFolderDescriptors(const CFolderDescriptors&) = delete;
    CFolderDescriptors& operator=(const CFolderDescriptors&) = delete;

    // The folder's descriptor; -1, with the reason in nError, when the
    // folder (or one above it) cannot be opened.
    int Get(uint32_t nFolder, int& nError);

    // Gives back every kept descriptor but the roots', for a caller the
    // system refused a descriptor: from then on at most half as many are
    // kept. False when there was none to give back.
    bool CloseAll();

    // A hold keeps the descriptors got under it from being given back to
    // make room for others, until it is released: a batch names all of
    // them at once, and a number given back could be reused for another
    // folder before the batch is done. Several holds may be open at once
    // (two batches in flight); the bound is then exceeded by as many
    // folders as they name.
    using HoldId = uint64_t;
    HoldId Hold();
    int Get(uint32_t nFolder, int& nError, HoldId nHold);
    void Release(HoldId nHold);

private:
    int Open(uint32_t nFolder, int& nError);
    int OpenBelow(int nDirFd, const std::vector<uint32_t>& chain, int& nError);
    int OpenChild(uint32_t nParent, int nParentFd, uint32_t nFolder, int& nError);
    bool MadeRoom(int nError, uint32_t nInUse);
    bool GiveBackOldest(uint32_t nInUse);
    void Keep(uint32_t nFolder, int nFd);
    int& Slot(uint32_t nFolder);

    const CFolderTable& m_folders;
    size_t m_nMaxOpen;
    int m_rootFds[2] = {-1, -1};   // per side
    int m_rootErrors[2] = {0, 0};
    std::vector<int> m_fdOf;       // per folder: its descriptor, or -1
    std::deque<uint32_t> m_kept;   // folders with a descriptor, oldest first
    HoldId m_nLastHold = 0;
    std::vector<std::pair<HoldId, uint32_t>> m_held; // folders named by open holds
};
