#include "GroupLineUpdate.h"

#include "CTaggedLineModel.h"
#include "DisplayText.h"
#include "GroupLine.h"

void ShowGroupChange(CTaggedLineModel& lines, uint32_t nTag, const CEntryList<FileEntry>& group)
{
    lines.Flush();
    int nRow = 0;
    while (nRow < lines.rowCount() && lines.TagAt(nRow) != nTag)
        ++nRow;
    // A line taken out of the list by the user stays out.
    if (nRow == lines.rowCount())
        return;
    lines.RemoveLine(nRow);
    if (group.GetCount() >= 2) {
        lines.Add(ToDisplay(GroupLineOf(group)), nTag);
        lines.Flush();
    }
}
