/*
 * Plays the user for window tests: each box is recorded in a list and answered at once from values
 * the test has set, so no call waits for input. Opening a URL goes through the program's own
 * opener or the desktop services, and a failure on either path ends as a Warning in the same
 * messages list.
 */
#include "CScriptedDialogs.h"

#include "DesktopOpener.h"

#include <QDesktopServices>

void CScriptedDialogs::ShowMessage(QWidget* pOwner, const QString& strText, const QString& strCaption,
                                   MessageIcon icon)
{
    messages.push_back({strText, strCaption, icon, QString(), pOwner});
    // The message is already in the list here, so the hook can look at it.
    if (whileMessageShown)
        whileMessageShown();
}

void CScriptedDialogs::ShowMessageWithDetails(QWidget* pOwner, const QString& strText, const QString& strCaption,
                                              MessageIcon icon, const QString& strDetails)
{
    messages.push_back({strText, strCaption, icon, strDetails, pOwner});
}

bool CScriptedDialogs::AskOkCancel(QWidget* pOwner, const QString& strText, const QString& strCaption,
                                   MessageIcon icon)
{
    questions.push_back({strText, strCaption, icon, QString(), pOwner});
    return bAnswerOk;
}

QString CScriptedDialogs::PickFolder(QWidget*, const QString& strTitle, const QString& strStartFolder)
{
    pickerTitles.append(strTitle);
    pickerStartFolders.append(strStartFolder);
    return strPickedFolder;
}

QString CScriptedDialogs::PickSaveFile(QWidget*, const QString& strTitle, const QString&, const QString& strFilters)
{
    pickerTitles.append(strTitle);
    saveFilters.append(strFilters);
    return strPickedSaveFile;
}

void CScriptedDialogs::OpenWithDesktop(QWidget* pOwner, const QUrl& url, const QString& strFailedText,
                                       const QString& strFailedCaption)
{
    if (bRealOpener) {
        // This may run after the call has returned, so the object must outlive a pending open.
        // pWindow need not be pOwner.
        OpenWithDesktopFor(pOwner, url, [this, strFailedText, strFailedCaption](QWidget* pWindow) {
            ShowMessage(pWindow, strFailedText, strFailedCaption, MessageIcon::Warning);
        });
        return;
    }
    if (!QDesktopServices::openUrl(url))
        ShowMessage(pOwner, strFailedText, strFailedCaption, MessageIcon::Warning);
}
