#include "CFolderField.h"

#include "CFileFind.h"
#include "DisplayText.h"

#include <QDir>
#include <QLineEdit>
#include <QUrl>

#include <optional>

namespace {

bool NamesSomething(const CString& strPath)
{
    CFileFind finder;
    return !strPath.IsEmpty() && finder.FindFile(strPath);
}

bool NamesFolder(const CString& strPath)
{
    CFileFind finder;
    if (strPath.IsEmpty() || !finder.FindFile(strPath))
        return false;
    finder.FindNextFile();
    return finder.IsDirectory();
}

// What the typed text means, when that is not the text itself. A name may
// really begin or end in white space: the text is trimmed only when, as
// typed, it names nothing and, trimmed, a folder.
std::optional<CString> MeantPath(const QString& strText)
{
    if (NamesSomething(FromDisplay(strText)))
        return std::nullopt;
    const QString strTrimmed = strText.trimmed();
    if (strTrimmed.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        const QUrl url(strTrimmed);
        if (url.isValid() && url.isLocalFile())
            return LocalPathBytesOf(url);
    }
    if (strTrimmed == QLatin1String("~") || strTrimmed.startsWith(QLatin1String("~/")))
        return FromDisplay(QDir::homePath() + strTrimmed.mid(1));
    if (strTrimmed != strText && NamesFolder(FromDisplay(strTrimmed)))
        return FromDisplay(strTrimmed);
    return std::nullopt;
}

} // namespace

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

CString CFolderField::TakePath()
{
    const QString strText = m_pEdit->text();
    if (m_strShown.isNull() || strText != m_strShown) {
        if (const std::optional<CString> strMeant = MeantPath(strText))
            SetPath(*strMeant);
    }
    return Path();
}
