#pragma once

#include "CString.h"

#include <QString>

class QLineEdit;

// A folder field: shows text, reads as the bytes of a path. A folder
// dropped on the window may have a name that is not valid UTF-8; its exact
// bytes are kept for as long as the field still shows that folder.
class CFolderField
{
public:
    explicit CFolderField(QLineEdit* pEdit) : m_pEdit(pEdit) {}

    void SetPath(const CString& strPath);
    CString Path() const;
    // The path as a person means it, which the field then shows: without
    // the white space and line breaks around a pasted path (only when the
    // text as typed names nothing and trimmed names a folder), "~" as the home
    // folder, a file:// URL as the path it names.
    CString TakePath();

private:
    QLineEdit* m_pEdit;
    CString m_strPath;
    QString m_strShown;
};
