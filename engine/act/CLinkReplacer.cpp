/*
 * Turns chosen copies into hard links to the first member not chosen. ReplaceEach opens that
 * member once and then takes the chosen ones in ascending order. ReplaceOne puts each through
 * tests of identity, linkability and content, and the first that fails sets the outcome and ends
 * the work on that copy. The two OutcomeOf overloads translate the answers of the linking calls
 * into outcomes.
 */
#include "CLinkReplacer.h"

#include "CTrashMover.h"
#include "HardLinks.h"

namespace {

// None does not get here, since ReplaceOne asks only about a real bar; Unknown names no particular
// obstacle and so becomes Failed.
LinkOutcome OutcomeOf(LinkBar bar)
{
    switch (bar) {
    case LinkBar::OtherMount: return LinkOutcome::OtherMount;
    case LinkBar::OtherOwner: return LinkOutcome::OtherOwner;
    case LinkBar::OtherMode: return LinkOutcome::OtherMode;
    case LinkBar::None:
    case LinkBar::Unknown: break;
    }
    return LinkOutcome::Failed;
}

LinkOutcome OutcomeOf(LinkStatus status)
{
    switch (status) {
    case LinkStatus::Replaced: return LinkOutcome::Replaced;
    case LinkStatus::KeptNotTheFile: return LinkOutcome::KeptChanged;
    case LinkStatus::CopyNotTheFile: return LinkOutcome::Changed;
    case LinkStatus::NoHardLinks: return LinkOutcome::NoHardLinks;
    case LinkStatus::Failed: break;
    }
    return LinkOutcome::Failed;
}

} // namespace

// KeptChanged, a bar of mount, owner or mode, NoHardLinks and Failed say nothing against the copy
// itself, so it stays in the group.
bool LeavesGroupAfterLinking(LinkOutcome outcome)
{
    return outcome == LinkOutcome::Replaced || outcome == LinkOutcome::AlreadyLinked
        || outcome == LinkOutcome::Changed || outcome == LinkOutcome::DiffersFromKept;
}

std::vector<LinkedFile> CLinkReplacer::ReplaceEach(const CEntryList<FileEntry>& group, const CFolderTable& folders,
                                                   std::vector<int> selected, const AfterEach& afterEach)
{
    // From here on the positions are sorted, unique and in range, and at least one member is not
    // chosen, so FirstKept cannot give -1 below.
    if (!CTrashMover::TakeUpChoice(group.GetCount(), selected))
        return {};

    const FileEntry& keptEntry = *group.GetAt(CTrashMover::FirstKept(group.GetCount(), selected));
    CListedMember kept;
    const bool bKeptHolds = kept.Open(keptEntry, folders);

    std::vector<LinkedFile> results;
    for (const int nPos : selected) {
        LinkedFile& result = results.emplace_back();
        result.nPosition = nPos;
        result.entry = *group.GetAt(nPos);
        result.strPath = folders.FullPathOf(result.entry);
        if (bKeptHolds) {
            ReplaceOne(result, kept, keptEntry, folders);
        } else {
            result.outcome = LinkOutcome::KeptChanged;
            result.nError = kept.Error();
        }
        if (afterEach && !afterEach(result))
            break;
    }
    return results;
}

void CLinkReplacer::ReplaceOne(LinkedFile& result, CListedMember& kept, const FileEntry& keptEntry,
                               const CFolderTable& folders)
{
    CListedMember chosen;
    if (!chosen.Open(result.entry, folders)) {
        result.outcome = LinkOutcome::Changed;
        result.nError = chosen.Error();
        return;
    }
    if (chosen.File().GetId() == kept.File().GetId()) {
        result.outcome = LinkOutcome::AlreadyLinked;
        return;
    }
    // Asked before the contents are compared, so a pair that cannot be linked costs no comparison.
    const LinkBar bar = WhatBarsLinking(kept.FolderFd(), kept.File(), chosen.FolderFd(), chosen.File(), result.nError);
    if (bar != LinkBar::None) {
        result.outcome = OutcomeOf(bar);
        return;
    }
    try {
        if (!m_equality.HaveEqualBytes(chosen.File(), kept.File(), result.entry.nSize)) {
            result.outcome = LinkOutcome::DiffersFromKept;
            return;
        }
    } catch (const CFileException& error) {
        result.outcome = LinkOutcome::Failed;
        result.nError = error.GetError();
        return;
    }
    // Both identities go along because a name may have come to lead elsewhere during the
    // comparison; KeptNotTheFile and CopyNotTheFile report that.
    const LinkReplacement replacement = ReplaceByLink(kept.FolderFd(), keptEntry.pszName, kept.File().GetId(),
                                                      chosen.FolderFd(), result.entry.pszName, chosen.File().GetId());
    result.outcome = OutcomeOf(replacement.status);
    result.nError = replacement.nError;
}
