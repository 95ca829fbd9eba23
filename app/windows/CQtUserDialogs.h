/*
 * Declares the Qt implementation of the dialog interface, so that code holding only an
 * IUserDialogs reference reaches real modal boxes and pickers through virtual calls.
 */
#pragma once

#include "IUserDialogs.h"

// The real boxes (QMessageBox, the folder picker) and the desktop's opener.
class CQtUserDialogs : public IUserDialogs
{
public:
    void ShowMessage(QWidget* pOwner, const QString& strText, const QString& strCaption, MessageIcon icon) override;
    // Overridden because the inherited version drops strDetails and shows only the short text
    // through ShowMessage.
    void ShowMessageWithDetails(QWidget* pOwner, const QString& strText, const QString& strCaption, MessageIcon icon,
                                const QString& strDetails) override;
    bool AskOkCancel(QWidget* pOwner, const QString& strText, const QString& strCaption, MessageIcon icon) override;
    QString PickFolder(QWidget* pOwner, const QString& strTitle, const QString& strStartFolder) override;
    QString PickSaveFile(QWidget* pOwner, const QString& strTitle, const QString& strStartPath,
                         const QString& strFilters) override;
    // The failed texts are taken up front, as a failure can come after the call has returned.
    void OpenWithDesktop(QWidget* pOwner, const QUrl& url, const QString& strFailedText,
                         const QString& strFailedCaption) override;
};
