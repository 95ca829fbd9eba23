/*
 * Carries one save request through: refuse if there is nothing fit to save, ask for a file, write
 * the listing, report a failure. Both early returns come before anything is written.
 */
#include "SaveResultsCommand.h"

#include "AppTexts.h"
#include "CRunState.h"
#include "DisplayText.h"
#include "ErrorText.h"
#include "IUserDialogs.h"
#include "ResultFile.h"

#include <QDir>

void SaveResults(QWidget* pOwner, IUserDialogs& dialogs, const CRunState& state, bool bRunning)
{
    const QString strCaption = QString::fromUtf8(apptexts::kSaveResultsCaption);
    // A run in progress is still changing the groups.
    if (bRunning || !state.m_bGroupLinesShown) {
        dialogs.ShowMessage(pOwner, QString::fromUtf8(bRunning ? apptexts::kSaveWhileRunning : apptexts::kNothingToSave),
                            strCaption, MessageIcon::Information);
        return;
    }
    const QString strPicked =
        dialogs.PickSaveFile(pOwner, strCaption, QDir::home().filePath(QString::fromUtf8(apptexts::kSaveResultsName)),
                             QString::fromUtf8(apptexts::kSaveResultsFilter));
    if (strPicked.isEmpty())
        return;
    // The writer gets the path as raw bytes, while the failure message shows the text as picked.
    const CString strPath = FromDisplay(strPicked);
    // Zero means the listing was written, and then no message appears; other values are system
    // error numbers, turned into text for the user.
    if (const int nError = SaveGroupListing(state, strPath); nError != 0)
        dialogs.ShowMessage(pOwner,
                            QString::fromUtf8(apptexts::kSaveFailed).arg(strPicked, ToDisplay(SystemErrorText(nError))),
                            strCaption, MessageIcon::Warning);
}
