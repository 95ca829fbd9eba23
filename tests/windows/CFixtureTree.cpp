/*
 * Fills a temporary folder with the files and folders a test names by relative path, making parent
 * folders on the way. Failures are reported through EXPECT, so the test goes on and the path is
 * returned all the same.
 */
#include "CFixtureTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

CFixtureTree::CFixtureTree()
{
    EXPECT_TRUE(m_dir.isValid());
}

QString CFixtureTree::MakeFolder(const QString& strRelative)
{
    const QString strPath = PathOf(strRelative);
    EXPECT_TRUE(QDir().mkpath(strPath));
    return strPath;
}

QString CFixtureTree::Write(const QString& strRelative, const QByteArray& contents)
{
    const QString strPath = PathOf(strRelative);
    QDir().mkpath(QFileInfo(strPath).path());
    QFile file(strPath);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    EXPECT_EQ(file.write(contents), contents.size());
    return strPath;
}

QString CFixtureTree::WriteSparse(const QString& strRelative, uint64_t nSize)
{
    const QString strPath = PathOf(strRelative);
    QDir().mkpath(QFileInfo(strPath).path());
    // O_TRUNC empties an existing file, so after ftruncate the whole length reads as zeros without
    // data being written.
    const int nFd = open(QFile::encodeName(strPath).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_GE(nFd, 0);
    EXPECT_EQ(ftruncate(nFd, static_cast<off_t>(nSize)), 0);
    close(nFd);
    return strPath;
}

void CFixtureTree::WritePairs(int nPairs, const QString& strFolder)
{
    // An empty folder name must give no leading slash.
    const QString strPrefix = strFolder.isEmpty() ? QString() : strFolder + QLatin1Char('/');
    for (int i = 0; i < nPairs; ++i) {
        // The number makes contents differ between pairs: p0-a.txt and p0-b.txt both hold "pair
        // 0", so each pair forms its own group.
        const QByteArray contents = "pair " + QByteArray::number(i);
        Write(strPrefix + QStringLiteral("p%1-a.txt").arg(i), contents);
        Write(strPrefix + QStringLiteral("p%1-b.txt").arg(i), contents);
    }
}
