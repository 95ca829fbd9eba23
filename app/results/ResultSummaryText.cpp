/*
 * Builds the totals line from two passes over the run's state: one for the groups, one for the
 * copies chosen in them.
 */
#include "ResultSummaryText.h"

#include "AppTexts.h"
#include "CRunState.h"
#include "DataSizeText.h"
#include "ResultSummary.h"

QString ResultSummaryText(const CRunState& state, bool bFiltered, const CCopyChoices& choices)
{
    const ResultSummary summary = SummarizeGroups(state, &choices);
    QString strText = QString::fromUtf8(apptexts::kResultSummary)
                          .arg(summary.nGroups)
                          .arg(summary.nFiles)
                          .arg(DataSizeText(summary.nReclaimableBytes));
    // Shown for a filtered run even when the count is 0, whereas the chosen part below disappears
    // at 0 files.
    if (bFiltered)
        strText += QString::fromUtf8(apptexts::kResultSummaryExcluded).arg(state.m_excluded.nFiles + state.m_excluded.nFolders);
    const ChosenSummary chosen = SummarizeChoices(state, choices);
    if (chosen.nFiles > 0)
        strText += QString::fromUtf8(apptexts::kResultSummaryChosen).arg(chosen.nFiles).arg(DataSizeText(chosen.nBytes));
    return strText;
}
