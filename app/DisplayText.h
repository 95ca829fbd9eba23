#pragma once

#include "CString.h"

#include <QByteArray>
#include <QFile>
#include <QString>

// File names and the texts made from them are raw bytes. They are decoded
// only to be shown; paths are always built from the bytes themselves.
inline QString ToDisplay(const char* pszBytes)
{
    return QFile::decodeName(pszBytes);
}

inline QString ToDisplay(const CString& str)
{
    return QFile::decodeName(QByteArray(str.c_str(), static_cast<qsizetype>(str.GetLength())));
}

// What the user typed or picked, as the bytes a path is made of.
inline CString FromDisplay(const QString& strText)
{
    const QByteArray bytes = QFile::encodeName(strText);
    return CString(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

