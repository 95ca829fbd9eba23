#pragma once

#include "IRunHost.h"

#include <QString>

class QWidget;

// The modal boxes the windows show. Windows reach them only through this, so
// tests can answer them without ever blocking on a modal box.
class IUserDialogs
{
public:
    virtual ~IUserDialogs() = default;

    // Text, caption and icon with an OK button; returns once dismissed.
    virtual void ShowMessage(QWidget* pOwner, const QString& strText, const QString& strCaption, MessageIcon icon) = 0;

    // OK and Cancel; true for OK.
    virtual bool AskOkCancel(QWidget* pOwner, const QString& strText, const QString& strCaption, MessageIcon icon) = 0;

    // The folder picker; an empty string when the user cancelled.
    virtual QString PickFolder(QWidget* pOwner, const QString& strTitle) = 0;
};
