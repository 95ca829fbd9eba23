#include "CDupDetailDlg.h"
#include "CFixtureTree.h"
#include "CNamedEvent.h"
#include "CPairwickDlg.h"
#include "CScriptedDialogs.h"
#include "CUrlRecorder.h"
#include "WindowDriving.h"

#include <QFileInfo>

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
        Click(m_dlg, 1);
    }

    // Opens the one group's window by double-clicking its line.
    void OpenGroup(std::function<void(CDupDetailDlg&)> inspect)
    {
        CDetailWatcher watcher(std::move(inspect));
        DoubleClickRow(*Control<QListView>(m_dlg, 1002), 0);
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
        QListView& list = *Control<QListView>(detail, 1007);
        DoubleClickRow(list, RowWithText(list, QStringLiteral("x/c.txt")));
        Click(detail, 1);
        SelectRow(list, RowWithText(list, QStringLiteral("a.txt")));
        Click(detail, 1);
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
        Control<QListView>(detail, 1007)->clearSelection();
        Click(detail, 1);
        EXPECT_TRUE(detail.isVisible());
    });

    ASSERT_EQ(m_dialogs.messages.size(), 1u);
    EXPECT_EQ(m_dialogs.messages[0].strText, QStringLiteral("リストで選択したアイテムのフォルダを開きます。"));
    EXPECT_EQ(m_dialogs.messages[0].strCaption, QStringLiteral("フォルダを開く"));
    EXPECT_EQ(m_dialogs.messages[0].icon, MessageIcon::Information);
    EXPECT_TRUE(m_urls.opened.empty());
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
    EXPECT_EQ(LinesOf(*Control<QListView>(detail, 1007)), expected);
}

} // namespace
