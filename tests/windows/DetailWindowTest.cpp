#include "CDupDetailDlg.h"
#include "CFixtureTree.h"
#include "CNamedEvent.h"
#include "CPairwickDlg.h"
#include "CScriptedDialogs.h"
#include "CUrlRecorder.h"
#include "ControlIds.h"
#include "WindowDriving.h"

#include <QApplication>
#include <QFileInfo>
#include <QHelpEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

namespace {

QUrl FileUrl(const QString& strPath)
{
    return QUrl::fromLocalFile(strPath);
}

class DetailWindowTest : public ::testing::Test
{
protected:
    DetailWindowTest() : m_event(kCancelEventName), m_dlg(m_event, m_dialogs)
    {
        m_tree.Write(QStringLiteral("b.txt"), "twelve bytes");
        m_tree.Write(QStringLiteral("x/c.txt"), "twelve bytes");
        m_tree.Write(QStringLiteral("a.txt"), "twelve bytes");
        SetFolder1(m_dlg, m_tree.Root());
        m_dlg.show();
        RunDetect(m_dlg);
    }

    // Opens the one group's window by double-clicking its line.
    void OpenGroup(std::function<void(CDupDetailDlg&)> inspect)
    {
        CDetailWatcher watcher(std::move(inspect));
        DoubleClickRow(*Control<QListView>(m_dlg, MainWindowIds::kResultList), 0);
        ASSERT_EQ(watcher.seen.size(), 1u);
        m_seen = watcher.seen[0];
    }

    CScriptedDialogs m_dialogs;
    CNamedEvent m_event;
    CPairwickDlg m_dlg;
    CFixtureTree m_tree;
    CUrlRecorder m_urls;
    SeenDetail m_seen;
};

TEST_F(DetailWindowTest, ListsRootFilesByNameAndOthersBelowTheirFolder)
{
    OpenGroup({});

    EXPECT_EQ(m_seen.strCaption, QStringLiteral("重複ファイルの確認（重複ファイル数 3, サイズ 12 バイト）"));
    std::vector<QString> texts;
    for (const TaggedLine& line : m_seen.lines)
        texts.push_back(line.strText);
    EXPECT_EQ(texts, (std::vector<QString>{"a.txt", "b.txt", "x/c.txt"}));
}

TEST_F(DetailWindowTest, OpensTheFileOnDoubleClickAndItsFolderWithTheButton)
{
    OpenGroup([&](CDupDetailDlg& detail) {
        QListView& list = *Control<QListView>(detail, DetailWindowIds::kFileList);
        DoubleClickRow(list, RowWithText(list, QStringLiteral("x/c.txt")));
        Click(detail, DetailWindowIds::kOpenFolder);
        SelectRow(list, RowWithText(list, QStringLiteral("a.txt")));
        Click(detail, DetailWindowIds::kOpenFolder);
        EXPECT_TRUE(detail.isVisible());
    });

    const std::vector<QUrl> expected = {
        FileUrl(m_tree.PathOf(QStringLiteral("x/c.txt"))),
        FileUrl(m_tree.PathOf(QStringLiteral("x"))),
        FileUrl(m_tree.Root()),
    };
    EXPECT_EQ(m_urls.opened, expected);
}

TEST_F(DetailWindowTest, OpenFolderWithNothingSelectedSaysWhatItDoes)
{
    OpenGroup([&](CDupDetailDlg& detail) {
        Control<QListView>(detail, DetailWindowIds::kFileList)->clearSelection();
        Click(detail, DetailWindowIds::kOpenFolder);
        EXPECT_TRUE(detail.isVisible());
    });

    ASSERT_EQ(m_dialogs.messages.size(), 1u);
    EXPECT_EQ(m_dialogs.messages[0].strText, QStringLiteral("リストで選択したアイテムのフォルダを開きます。"));
    EXPECT_EQ(m_dialogs.messages[0].strCaption, QStringLiteral("フォルダを開く"));
    EXPECT_EQ(m_dialogs.messages[0].icon, MessageIcon::Information);
    EXPECT_TRUE(m_urls.opened.empty());
}

// A desktop opener of the test's own, first on PATH while it lives: it
// notes what it was asked to open and exits with the given status (3: the
// desktop has no program for it).
class CFakeDesktopOpener
{
public:
    explicit CFakeDesktopOpener(int nExitStatus) : m_strOldPath(qgetenv("PATH"))
    {
        QFile script(m_folder.filePath(QStringLiteral("xdg-open")));
        const QByteArray text = "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + QFile::encodeName(Asked()) + "'\nexit "
            + QByteArray::number(nExitStatus) + "\n";
        EXPECT_TRUE(script.open(QIODevice::WriteOnly) && script.write(text) == text.size());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", QFile::encodeName(m_folder.path()) + ':' + m_strOldPath);
    }
    ~CFakeDesktopOpener() { qputenv("PATH", m_strOldPath); }

    QStringList AskedUrls() const
    {
        QFile asked(Asked());
        if (!asked.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(asked.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private:
    QString Asked() const { return m_folder.filePath(QStringLiteral("asked")); }

    QTemporaryDir m_folder;
    QByteArray m_strOldPath;
};

TEST_F(DetailWindowTest, AFileOrFolderTheDesktopCannotOpenIsNamedInAWarning)
{
    const QString strFile = m_tree.PathOf(QStringLiteral("x/c.txt"));
    const QString strFolder = m_tree.PathOf(QStringLiteral("x"));
    for (const int nExitStatus : {3, 0}) {
        SCOPED_TRACE(nExitStatus);
        m_dialogs.messages.clear();
        CFakeDesktopOpener opener(nExitStatus);
        m_dialogs.bRealOpener = true;
        OpenGroup([&](CDupDetailDlg& detail) {
            QListView& list = *Control<QListView>(detail, DetailWindowIds::kFileList);
            DoubleClickRow(list, RowWithText(list, QStringLiteral("x/c.txt")));
            // One opener at a time, so the order of what they report is known.
            EXPECT_TRUE(QTest::qWaitFor([&] { return opener.AskedUrls().size() == 1; }, 10000));
            if (nExitStatus != 0) {
                EXPECT_TRUE(QTest::qWaitFor([&] { return m_dialogs.messages.size() == 1; }, 10000));
            }
            Click(detail, DetailWindowIds::kOpenFolder);
            EXPECT_TRUE(QTest::qWaitFor([&] { return opener.AskedUrls().size() == 2; }, 10000));
            // The window is not held up while the opener works.
            EXPECT_TRUE(detail.isVisible());
            if (nExitStatus != 0)
                EXPECT_TRUE(QTest::qWaitFor([&] { return m_dialogs.messages.size() == 2; }, 10000));
            else
                QTest::qWait(200);
        });
        EXPECT_EQ(opener.AskedUrls(), (QStringList{FileUrl(strFile).toString(QUrl::FullyEncoded),
                                                    FileUrl(strFolder).toString(QUrl::FullyEncoded)}));
        if (nExitStatus == 0) {
            EXPECT_TRUE(m_dialogs.messages.empty());
            continue;
        }
        ASSERT_EQ(m_dialogs.messages.size(), 2u);
        EXPECT_EQ(m_dialogs.messages[0].strText,
                  QStringLiteral("ファイルを開けませんでした。\n%1\n\nこのファイルを開くプログラムが見つからないか、起動に失敗しました。")
                      .arg(strFile));
        EXPECT_EQ(m_dialogs.messages[0].strCaption, QStringLiteral("ファイルを開く"));
        EXPECT_EQ(m_dialogs.messages[0].icon, MessageIcon::Warning);
        EXPECT_EQ(m_dialogs.messages[1].strText,
                  QStringLiteral("フォルダを開けませんでした。\n%1\n\nフォルダを開くプログラムが見つからないか、起動に失敗しました。")
                      .arg(strFolder));
        EXPECT_EQ(m_dialogs.messages[1].strCaption, QStringLiteral("フォルダを開く"));
    }
    EXPECT_TRUE(m_urls.opened.empty());
}

// A line too long for the visible list shows whole as a tooltip, also when
// a longer line makes every row wider than the list; a short one shows none.
TEST(DetailWindow, ACutLineShowsWholeAsATooltip)
{
    const std::string strLong = std::string(120, 'n') + "_A.txt";
    const std::string strLongest = std::string(400, 'w') + "_B.txt";
    CFolderTable folders("/");
    CEntryList<FileEntry> group;
    group.AddTail(FileEntry{strLong.c_str(), 10, CFolderTable::kRoot, FileEntry::File});
    group.AddTail(FileEntry{strLongest.c_str(), 10, CFolderTable::kRoot, FileEntry::File});
    group.AddTail(FileEntry{"short.txt", 10, CFolderTable::kRoot, FileEntry::File});
    CScriptedDialogs dialogs;
    CDupDetailDlg detail(group, folders, dialogs);
    detail.show();
    QListView& list = *Control<QListView>(detail, DetailWindowIds::kFileList);

    const auto tipAt = [&](const QString& strText) {
        const QModelIndex index = list.model()->index(RowWithText(list, strText), 0);
        const QPoint at = list.visualRect(index).center();
        QHelpEvent help(QEvent::ToolTip, at, list.viewport()->mapToGlobal(at));
        QApplication::sendEvent(list.viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_EQ(tipAt(QStringLiteral("short.txt")), QString());
    EXPECT_EQ(tipAt(QString::fromStdString(strLong)), QString::fromStdString(strLong));
    EXPECT_EQ(tipAt(QString::fromStdString(strLongest)), QString::fromStdString(strLongest));
}

TEST(DetailWindow, CaptionShowsTheFullSizeOfFilesOver4GiB)
{
    CFixtureTree tree;
    constexpr uint64_t kSize = (5ull << 30) + 3;
    tree.WriteSparse(QStringLiteral("big-1.img"), kSize);
    tree.WriteSparse(QStringLiteral("disks/big-2.img"), kSize);
    // Comparing 10 GiB of holes would take the test's whole time; the
    // group is made as the grouping phase makes it, from the walk's sizes.
    CFolderTable folders(CString(tree.Root().toStdString()));
    const uint32_t nDisks = folders.AddFolder(CFolderTable::kRoot, folders.StoreName("disks"));
    CEntryList<FileEntry> group;
    group.AddTail(FileEntry{folders.StoreName("big-1.img"), static_cast<uint64_t>(QFileInfo(tree.PathOf("big-1.img")).size()),
                            CFolderTable::kRoot, FileEntry::File});
    group.AddTail(FileEntry{folders.StoreName("big-2.img"),
                            static_cast<uint64_t>(QFileInfo(tree.PathOf("disks/big-2.img")).size()), nDisks,
                            FileEntry::File});
    CScriptedDialogs dialogs;

    CDupDetailDlg detail(group, folders, dialogs);

    EXPECT_EQ(detail.windowTitle(), QStringLiteral("重複ファイルの確認（重複ファイル数 2, サイズ 5368709123 バイト）"));
    const std::vector<TaggedLine> expected = {{"big-1.img", 0}, {"disks/big-2.img", 1}};
    EXPECT_EQ(LinesOf(*Control<QListView>(detail, DetailWindowIds::kFileList)), expected);
}

} // namespace
