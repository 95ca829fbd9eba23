/*
 * Walks the groups that have a choice and hands the chosen positions of each to the link replacer,
 * gathering one result per group found. The callback given to the replacer adds up files and
 * bytes, reports them and reads the stop flag, so that one flag ends both the loop over files and
 * the loop over groups.
 */
#include "CBulkLinkReplace.h"

#include "CRunState.h"

CBulkLinkReplace::CBulkLinkReplace(const CGroupTable& groups, const CCopyChoices& choices)
    : m_groups(groups), m_choices(choices)
{
    m_choices.SetListener({});
}

std::vector<GroupLinkResult> CBulkLinkReplace::Run(const std::atomic<bool>& bStop, const Progress& progress)
{
    m_bStopped = false;
    std::vector<GroupLinkResult> results;
    BulkMoveCount done;
    const auto afterEach = [&](const LinkedFile& file) {
        ++done.nFiles;
        done.nBytes += file.entry.nSize;
        if (progress)
            progress(done);
        m_bStopped = bStop.load(std::memory_order_relaxed);
        return !m_bStopped;
    };
    for (const int nGroup : m_choices.Groups()) {
        if ((m_bStopped = bStop.load(std::memory_order_relaxed)))
            break;
        const CEntryList<FileEntry>* pGroup = m_groups.Find(nGroup);
        if (!pGroup)
            continue;
        GroupLinkResult& result = results.emplace_back();
        result.nGroup = nGroup;
        result.nKept = CTrashMover::FirstKept(pGroup->GetCount(), m_choices.Of(nGroup));
        result.files = m_replacer.ReplaceEach(*pGroup, m_groups.Folders(), m_choices.Of(nGroup), afterEach);
        if (m_bStopped)
            break;
    }
    // A stop seen after the last file cut nothing short: with 5 chosen and 5 done, the run counts
    // as complete.
    if (m_bStopped && done.nFiles == CBulkTrashMove::CountChosen(m_groups, m_choices).nFiles)
        m_bStopped = false;
    return results;
}
