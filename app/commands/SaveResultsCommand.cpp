/*
 * Saves results to a file the user picks, for two commands that share one ask-and-write step. The
 * step takes the writer as a function, so each command supplies only a suggested name and what to
 * write. For the groups, the list's rows are first read back into a scope, because the rows still
 * present decide which groups are saved.
 */
#include "SaveResultsCommand.h"

#include "AppTexts.h"
#include "CRunState.h"
#include "DisplayText.h"
#include "ErrorText.h"
#include "IUserDialogs.h"
#include "CTaggedLineModel.h"
#include "ResultFile.h"

#include <QDir>

#include <algorithm>

#include <functional>

namespace {

// Asks for the file, then writes it; a failure is said with the system's reason.
void AskAndSave(QWidget* pOwner, IUserDialogs& dialogs, const char* pszName,
                const std::function<int(const CString&)>& save)
{
    // The caption serves both the file dialog and the failure message.
    const QString strCaption = QString::fromUtf8(apptexts::kSaveResultsCaption);
    const QString strPicked =
        dialogs.PickSaveFile(pOwner, strCaption, QDir::home().filePath(QString::fromUtf8(pszName)),
                             QString::fromUtf8(apptexts::kSaveResultsFilter));
    // Without a picked path nothing is written and no message appears.
    if (strPicked.isEmpty())
        return;
    // The writer returns 0 for success, otherwise an error number that SystemErrorText puts into
    // words.
    if (const int nError = save(FromDisplay(strPicked)); nError != 0)
        dialogs.ShowMessage(pOwner,
                            QString::fromUtf8(apptexts::kSaveFailed).arg(strPicked, ToDisplay(SystemErrorText(nError))),
                            strCaption, MessageIcon::Warning);
}

// The groups whose lines the user removed, and whether the only-in-2 line
// is still there.
ListingScope ScopeOfLines(const CRunState& state, const CTaggedLineModel& lines, bool& bOnlyIn2Shown)
{
    ListingScope scope;
    // Every group starts as left out and a row clears its group's flag: with 4 groups and rows
    // tagged 0 and 2, groups 1 and 3 stay out. The max keeps a negative count from turning into a
    // huge size.
    scope.leftOut.assign(static_cast<size_t>(std::max(state.m_nGroupCount, 0)), true);
    bOnlyIn2Shown = false;
    for (int nRow = 0; nRow < lines.rowCount(); ++nRow) {
        // Tags at or past the group count are ignored, so the index stays in range.
        const uint32_t nTag = lines.TagAt(nRow);
        if (nTag == CRunState::kOnlyIn2Tag)
            bOnlyIn2Shown = true;
        else if (nTag < scope.leftOut.size())
            scope.leftOut[nTag] = false;
    }
    return scope;
}

} // namespace

void SaveResults(QWidget* pOwner, IUserDialogs& dialogs, const CRunState& state, const CTaggedLineModel& lines,
                 bool bRunning)
{
    const QString strCaption = QString::fromUtf8(apptexts::kSaveResultsCaption);
    // A run in progress is still changing the groups.
    if (bRunning || !state.m_bGroupLinesShown) {
        dialogs.ShowMessage(pOwner, QString::fromUtf8(bRunning ? apptexts::kSaveWhileRunning : apptexts::kNothingToSave),
                            strCaption, MessageIcon::Information);
        return;
    }
    bool bOnlyIn2Shown = false;
    const ListingScope scope = ScopeOfLines(state, lines, bOnlyIn2Shown);
    JsonTotals totals;
    totals.bOnlyIn2 = bOnlyIn2Shown && state.m_groups.Folders().HasSecondRoot();
    // AskAndSave calls the writer before it returns, so the locals captured by reference are still
    // alive.
    AskAndSave(pOwner, dialogs, apptexts::kSaveResultsName,
               [&](const CString& strPath) { return SaveGroupListing(state, strPath, totals, scope); });
}

void SaveOnlyIn2(QWidget* pOwner, IUserDialogs& dialogs, const CRunState& state)
{
    AskAndSave(pOwner, dialogs, apptexts::kSaveOnlyIn2Name,
               [&](const CString& strPath) { return SaveOnlyIn2Listing(state, strPath); });
}
