#pragma once

#include "IRunHost.h"

#include <QString>
#include <QUrl>

class QWidget;

// The modal boxes the windows show, and the desktop's opener. Windows reach
// them only through this, so tests can answer them without ever blocking on
// a modal box or starting another program.
class IUserDialogs
{
public:
    virtual ~IUserDialogs() = default;

    // Text, caption and icon with an OK button; returns once dismissed.
    virtual void ShowMessage(QWidget* pOwner, const QString& strText, const QString& strCaption, MessageIcon icon) = 0;

    // The same, with a longer text the user may open below it, select and
    // copy.
    virtual void ShowMessageWithDetails(QWidget* pOwner, const QString& strText, const QString& strCaption,
                                        MessageIcon icon, const QString& strDetails)
    {
        (void)strDetails;
        ShowMessage(pOwner, strText, strCaption, icon);
    }

    // OK and Cancel; true for OK.
    virtual bool AskOkCancel(QWidget* pOwner, const QString& strText, const QString& strCaption, MessageIcon icon) = 0;

    // The folder picker, opened at strStartFolder; an empty string when the
    // user cancelled.
    virtual QString PickFolder(QWidget* pOwner, const QString& strTitle, const QString& strStartFolder) = 0;

    // The picker of a file to write, opened at strStartPath and offering
    // the name filters; an empty string when the user cancelled.
    virtual QString PickSaveFile(QWidget* pOwner, const QString& strTitle, const QString& strStartPath,
                                 const QString& strFilters) = 0;

    // Opens a file or folder with the desktop's program for it. When that
    // fails (at once or a moment later), shows the warning text and caption,
    // owned by pOwner while it is still there.
    virtual void OpenWithDesktop(QWidget* pOwner, const QUrl& url, const QString& strFailedText,
                                 const QString& strFailedCaption) = 0;
};
