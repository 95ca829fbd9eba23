/*
 * Composes the texts shown before, during and after a bulk move. They are built from the run's
 * groups, the chosen positions and the results, and nothing here changes any of these. Groups are
 * looked up by number and may be gone, so each lookup is checked before a member is named.
 */
#include "BulkMoveTexts.h"

#include "AppTexts.h"
#include "CCopyChoices.h"
#include "CRunState.h"
#include "CTrashCommand.h"
#include "DisplayText.h"
#include "MoveAftermath.h"

#include <QLocale>
#include <QStringList>

namespace {

constexpr int kConfirmListed = 10;

QString FromUtf8(const char* psz)
{
    return QString::fromUtf8(psz);
}

} // namespace

QString DataSizeText(uint64_t nBytes)
{
    const QLocale japanese(QLocale::Japanese, QLocale::Japan);
    // One decimal in steps of 1024: 1536 bytes come out as 1.5 of the next unit.
    return japanese.formattedDataSize(static_cast<qint64>(nBytes), 1, QLocale::DataSizeTraditionalFormat);
}

QString MoveChosenConfirmation(const CRunState& state, const CCopyChoices& choices)
{
    const BulkMoveCount total = CBulkTrashMove::CountChosen(state.m_groups, choices);
    const CFolderTable& folders = state.m_groups.Folders();
    QStringList lines;
    lines << FromUtf8(apptexts::kMoveChosenConfirm).arg(total.nFiles).arg(DataSizeText(total.nBytes)) << QString();
    int nListed = 0;
    int nFolder1Emptied = 0;
    for (const int nGroup : choices.Groups()) {
        const CEntryList<FileEntry>* pGroup = state.m_groups.Find(nGroup);
        if (!pGroup)
            continue;
        // Positions past the end of the group are skipped and use up none of the ten places,
        // because the range test comes before the increment. The count runs on across groups, so
        // the limit holds for the whole list.
        for (const int nPos : choices.Of(nGroup))
            if (nPos < pGroup->GetCount() && nListed++ < kConfirmListed)
                lines << ToDisplayName(folders.FullPathOf(*pGroup->GetAt(nPos)));
        if (LeavesFolder1WithoutCopy(folders, *pGroup, choices.Of(nGroup)))
            ++nFolder1Emptied;
    }
    // With 13 files to move, this line says 3 more.
    if (total.nFiles > kConfirmListed)
        lines << FromUtf8(apptexts::kMoveConfirmMore).arg(total.nFiles - kConfirmListed);
    if (nFolder1Emptied > 0)
        lines << QString() << FromUtf8(apptexts::kMoveChosenLeavesFolder1Empty).arg(nFolder1Emptied);
    return lines.join(u'\n');
}

QString MoveChosenProgress(const BulkMoveCount& done, const BulkMoveCount& total)
{
    return FromUtf8(apptexts::kMoveChosenProgress)
        .arg(done.nFiles)
        .arg(total.nFiles)
        .arg(DataSizeText(done.nBytes), DataSizeText(total.nBytes));
}

QString MoveChosenOutcome(const CRunState& state, const std::vector<GroupMoveResult>& results, bool bStopped,
                          const BulkMoveCount& total)
{
    const CFolderTable& folders = state.m_groups.Folders();
    uint64_t nMoved = 0;
    uint64_t nDone = 0;
    QStringList notMoved;
    for (const GroupMoveResult& result : results) {
        const CEntryList<FileEntry>* pGroup = state.m_groups.Find(result.nGroup);
        // The kept member's name stays empty when the group is gone or the position is out of
        // range.
        const QString strKept = pGroup && result.nKept >= 0 && result.nKept < pGroup->GetCount()
                                    ? ToDisplayName(folders.FullPathOf(*pGroup->GetAt(result.nKept)))
                                    : QString();
        for (const TrashedFile& file : result.files) {
            // Counts failures as well as moves, so the difference below is the files never
            // reached: of 20 files, 8 handled and 6 of them moved, a stopped move reports 6 and
            // 12.
            ++nDone;
            if (file.outcome == TrashOutcome::Moved) {
                ++nMoved;
                continue;
            }
            QString strLine = ToDisplayName(file.strPath) + QStringLiteral(": ") + NotMovedReason(file, strKept);
            if (NoLongerACopy(file.outcome))
                strLine += FromUtf8(apptexts::kMoveTakenOutOfGroup);
            notMoved << strLine;
        }
    }
    QStringList parts;
    if (bStopped)
        parts << FromUtf8(apptexts::kMoveChosenStopped).arg(nMoved).arg(total.nFiles - nDone);
    // Both values go in with one arg call, so a path that contains "%1" or "%2" is not itself
    // filled in.
    if (!notMoved.isEmpty())
        parts << FromUtf8(apptexts::kMoveNotMoved).arg(QString::number(notMoved.size()), notMoved.join(u'\n'));
    return parts.join(QStringLiteral("\n\n"));
}
