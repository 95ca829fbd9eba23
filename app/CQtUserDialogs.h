#pragma once

#include "IUserDialogs.h"

// The real boxes: QMessageBox and the platform's folder picker.
class CQtUserDialogs : public IUserDialogs
{
public:
    void ShowMessage(QWidget* pOwner, const QString& strText, const QString& strCaption, MessageIcon icon) override;
    bool AskOkCancel(QWidget* pOwner, const QString& strText, const QString& strCaption, MessageIcon icon) override;
    QString PickFolder(QWidget* pOwner, const QString& strTitle) override;
};
