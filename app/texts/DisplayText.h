#pragma once

#include "CString.h"
#include "PrintableText.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QUrl>

// File names and the texts made from them are raw bytes. They are decoded
// only to be shown; paths are always built from the bytes themselves.
inline QString ToDisplay(const CString& str)
{
    // What QFile::decodeName does here, without first copying the bytes: a
    // walk shows a line for every file.
    return QString::fromLocal8Bit(QByteArrayView(str.c_str(), static_cast<qsizetype>(str.GetLength())));
}

// A name inside a message: a newline or a control character in it is shown
// as an escape, so the message cannot be made to say what it does not.
inline QString ToDisplayName(const CString& strName)
{
    return QString::fromUtf8(PrintableText(strName.view()));
}

// What the user typed or picked, as the bytes a path is made of.
inline CString FromDisplay(const QString& strText)
{
    const QByteArray bytes = QFile::encodeName(strText);
    return CString(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

// A file URL that names exactly these bytes, even where they are not valid
// UTF-8 (a URL made from the decoded text would name another file).
inline QUrl FileUrlFor(const CString& strPath)
{
    const QByteArray bytes(strPath.c_str(), static_cast<qsizetype>(strPath.GetLength()));
    return QUrl::fromEncoded("file://" + bytes.toPercentEncoding("/"), QUrl::StrictMode);
}

// The bytes of the local path a file URL names.
inline CString LocalPathBytesOf(const QUrl& url)
{
    const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    return CString(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}
