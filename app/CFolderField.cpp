/*
 * Keeps the given path beside its shown text, so an unedited field returns it without converting
 * back from display.
 */
#include "CFolderField.h"

#include "DisplayText.h"

#include <QLineEdit>

void CFolderField::SetPath(const CString& strPath)
{
    m_strPath = strPath;
    m_strShown = ToDisplay(strPath);
    m_pEdit->setText(m_strShown);
}

CString CFolderField::Path() const
{
    const QString strText = m_pEdit->text();
    if (!m_strShown.isNull() && strText == m_strShown)
        return m_strPath;
    return FromDisplay(strText);
}
