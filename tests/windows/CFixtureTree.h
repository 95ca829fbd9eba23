#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>

// A folder tree made for one test and removed after it.
class CFixtureTree
{
public:
    CFixtureTree();

    QString Root() const { return m_dir.path(); }
    QString PathOf(const QString& strRelative) const { return m_dir.filePath(strRelative); }

    // Writes a file, making its folders; returns its full path.
    QString Write(const QString& strRelative, const QByteArray& contents);
    // A file of that size that holds no data blocks.
    QString WriteSparse(const QString& strRelative, uint64_t nSize);
    QString MakeFolder(const QString& strRelative);

    // nPairs pairs of equal files, each pair with contents of its own.
    void WritePairs(int nPairs, const QString& strFolder = QString());

private:
    QTemporaryDir m_dir;
};
