#include "CScriptedDialogs.h"

void CScriptedDialogs::ShowMessage(QWidget*, const QString& strText, const QString& strCaption, MessageIcon icon)
{
    messages.push_back({strText, strCaption, icon});
}

bool CScriptedDialogs::AskOkCancel(QWidget*, const QString& strText, const QString& strCaption, MessageIcon icon)
{
    questions.push_back({strText, strCaption, icon});
    return bAnswerOk;
}

QString CScriptedDialogs::PickFolder(QWidget*, const QString& strTitle)
{
    pickerTitles.append(strTitle);
    return strPickedFolder;
}
