/*
 * Carries out the trash moves for the groups that have a choice while the trash holds back its
 * flushes. Each finished file passes through one callback, which counts it, flushes at intervals,
 * reports progress and reads the stop flag. Its false return ends the mover's loop, and m_bStopped
 * then ends the loop over groups. CountChosen gives the total that the finished count is held
 * against at the end.
 */
#include "CBulkTrashMove.h"

#include "CRunState.h"
#include "FreedesktopTrash.h"

namespace {

// Files moved between two flushes of the trash's info files.
constexpr uint64_t kFilesPerSync = 256;

} // namespace

CBulkTrashMove::CBulkTrashMove(CFreedesktopTrash& trash, const CGroupTable& groups, const CCopyChoices& choices)
    : m_trash(trash), m_mover(trash), m_groups(groups), m_choices(choices)
{
    // The copy is this move's own: nobody is to hear of it.
    m_choices.SetListener({});
}

BulkMoveCount CBulkTrashMove::CountChosen(const CGroupTable& groups, const CCopyChoices& choices)
{
    BulkMoveCount count;
    for (const int nGroup : choices.Groups()) {
        const CEntryList<FileEntry>* pGroup = groups.Find(nGroup);
        if (!pGroup)
            continue;
        for (const int nPos : choices.Of(nGroup)) {
            if (nPos < 0 || nPos >= pGroup->GetCount())
                continue;
            ++count.nFiles;
            count.nBytes += pGroup->GetAt(nPos)->nSize;
        }
    }
    return count;
}

std::vector<GroupMoveResult> CBulkTrashMove::Run(const std::atomic<bool>& bStop, const Progress& progress)
{
    m_bStopped = false;
    std::vector<GroupMoveResult> results;
    BulkMoveCount done;
    m_trash.DeferSyncs(true);
    const auto afterEach = [&](const TrashedFile& file) {
        ++done.nFiles;
        // With 600 files this flushes after 256 and 512; the last 88 are left to the flush after
        // the loop.
        if (done.nFiles % kFilesPerSync == 0)
            m_trash.SyncDeferred();
        done.nBytes += file.entry.nSize;
        if (progress)
            progress(done);
        m_bStopped = bStop.load(std::memory_order_relaxed);
        return !m_bStopped;
    };
    for (const int nGroup : m_choices.Groups()) {
        // afterEach runs only once a file is done, so a stop raised earlier is caught here, before
        // the group's files are opened.
        if ((m_bStopped = bStop.load(std::memory_order_relaxed)))
            break;
        const CEntryList<FileEntry>* pGroup = m_groups.Find(nGroup);
        if (!pGroup)
            continue;
        GroupMoveResult& result = results.emplace_back();
        result.nGroup = nGroup;
        result.nKept = CTrashMover::FirstKept(pGroup->GetCount(), m_choices.Of(nGroup));
        result.files = m_mover.MoveEach(*pGroup, m_groups.Folders(), m_choices.Of(nGroup), afterEach);
        if (m_bStopped)
            break;
    }
    // Flushes what is left of the last batch before deferring is switched off, on a stopped run
    // too.
    m_trash.SyncDeferred();
    m_trash.DeferSyncs(false);
    // A stop asked for after the last file changes nothing.
    if (m_bStopped && done.nFiles == CountChosen(m_groups, m_choices).nFiles)
        m_bStopped = false;
    return results;
}
