/*
 * Brings the shown line of one group, found by its tag, up to date after its members changed.
 */
#include "GroupLineUpdate.h"

#include "CTaggedLineModel.h"
#include "DisplayText.h"
#include "GroupLine.h"

void ShowGroupChange(CTaggedLineModel& lines, uint32_t nTag, const CEntryList<FileEntry>& group)
{
    // Queued lines have no row yet; the search would miss them.
    lines.Flush();
    for (int nRow = 0; nRow < lines.rowCount(); ++nRow)
        if (lines.TagAt(nRow) == nTag) {
            lines.RemoveLine(nRow);
            break;
        }
    // A group of fewer than two loses its line.
    if (group.GetCount() >= 2) {
        lines.Add(ToDisplay(GroupLineOf(group)), nTag);
        lines.Flush();
    }
}
