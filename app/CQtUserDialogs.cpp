#include "CQtUserDialogs.h"

#include <QFileDialog>
#include <QMessageBox>

namespace {

QMessageBox::Icon ToQtIcon(MessageIcon icon)
{
    switch (icon) {
    case MessageIcon::Information: return QMessageBox::Information;
    case MessageIcon::Warning: return QMessageBox::Warning;
    case MessageIcon::Error: return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}

} // namespace

void CQtUserDialogs::ShowMessage(QWidget* pOwner, const QString& strText, const QString& strCaption, MessageIcon icon)
{
    QMessageBox box(ToQtIcon(icon), strCaption, strText, QMessageBox::Ok, pOwner);
    box.exec();
}

bool CQtUserDialogs::AskOkCancel(QWidget* pOwner, const QString& strText, const QString& strCaption, MessageIcon icon)
{
    QMessageBox box(ToQtIcon(icon), strCaption, strText, QMessageBox::Ok | QMessageBox::Cancel, pOwner);
    box.setDefaultButton(QMessageBox::Ok);
    return box.exec() == QMessageBox::Ok;
}

QString CQtUserDialogs::PickFolder(QWidget* pOwner, const QString& strTitle)
{
    return QFileDialog::getExistingDirectory(pOwner, strTitle, QString(), QFileDialog::ShowDirsOnly);
}
