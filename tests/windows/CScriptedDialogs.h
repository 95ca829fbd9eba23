#pragma once

#include "IUserDialogs.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

struct ShownMessage
{
    QString strText;
    QString strCaption;
    MessageIcon icon;
    QString strDetails;
    QWidget* pOwner;  // the window the box belongs to
};

// Answers the windows' boxes at once and remembers what they said.
class CScriptedDialogs : public IUserDialogs
{
public:
    void ShowMessage(QWidget* pOwner, const QString& strText, const QString& strCaption, MessageIcon icon) override;
    void ShowMessageWithDetails(QWidget* pOwner, const QString& strText, const QString& strCaption, MessageIcon icon,
                                const QString& strDetails) override;
    bool AskOkCancel(QWidget* pOwner, const QString& strText, const QString& strCaption, MessageIcon icon) override;
    QString PickFolder(QWidget* pOwner, const QString& strTitle, const QString& strStartFolder) override;
    QString PickSaveFile(QWidget* pOwner, const QString& strTitle, const QString& strStartPath,
                         const QString& strFilters) override;
    // Through the desktop services (a CUrlRecorder takes them), or with
    // bRealOpener through the program's own opener (programs found on
    // PATH); failures are recorded as messages.
    void OpenWithDesktop(QWidget* pOwner, const QUrl& url, const QString& strFailedText,
                         const QString& strFailedCaption) override;

    std::vector<ShownMessage> messages;
    // Runs while a plain message box is open, before it is dismissed.
    std::function<void()> whileMessageShown;
    std::vector<ShownMessage> questions;
    bool bAnswerOk = true;
    QString strPickedFolder;  // empty: the picker is cancelled
    QStringList pickerTitles;
    QStringList pickerStartFolders;
    QString strPickedSaveFile; // empty: the save picker is cancelled
    QStringList saveFilters;
    bool bRealOpener = false;
};
