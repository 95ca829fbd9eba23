/*
 * Tests the window that lists the files of one group: caption, lines, opening files and folders,
 * warnings, wait cursor and tooltips. The DetailWindowTest cases go through the main window: the
 * fixture runs a detection over three equal files, and OpenGroup double-clicks the group's line
 * and hands the open window to the test's function. Boxes are answered by CScriptedDialogs; opened
 * URLs land in CUrlRecorder or, with bRealOpener, in scripts that CFakeDesktop puts on PATH. The
 * DetailWindow cases build the window directly from a group made by hand.
 */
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

#include <utility>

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
        // Written out of name order on purpose, so that a sorted list in the window cannot come
        // from the order of writing.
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
        // The watcher must exist before the double-click. An empty function is allowed when a test
        // needs only what the watcher noted, which is kept in m_seen.
        CDetailWatcher watcher(std::move(inspect));
        DoubleClickRow(*Control<QAbstractItemView>(m_dlg, MainWindowIds::kResultList), 0);
        ASSERT_EQ(watcher.seen.size(), 1u);
        m_seen = watcher.seen[0];
    }

    // Declared before the window and so destroyed after it; a failure to open something may still
    // be recorded here when the group's window has long closed.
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

    // The caption gives the number of files and the size of one of them, not their sum: three
    // files of 12 bytes show as 3 and 12.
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
        // The double-click also leaves the line selected, so the button that follows opens x, the
        // folder of that same file. For a.txt, which lies at the top, the folder is the root
        // itself.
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
    // Nothing is selected when the button is clicked, so the window explains the button in a box
    // and opens no URL.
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

// The desktop's tools, as scripts of the test's own and alone on PATH while
// it lives. xdg-mime names the type of what it is asked about, and as the
// type's program answers strProgram (nothing: the desktop has no program
// for it), once the test has let it (Answer) when bHeld; xdg-open notes the
// URL, stays a moment like a viewer run in the foreground, and ends with an
// error. Without bWithOpener there is no xdg-open at all.
class CFakeDesktop
{
public:
    // Writes the scripts and then makes their folder the whole of PATH, so that programs installed
    // on the machine cannot answer in their place. The scripts therefore call sleep by its full
    // path. The old PATH is saved before anything else and put back by the destructor.
    CFakeDesktop(const QByteArray& strProgram, bool bHeld, bool bWithOpener = true)
        : m_strOldPath(qgetenv("PATH"))
    {
        // Waits until the file "answer" exists, but at most 600 x 0.05 s, about 30 seconds, so a
        // script that never gets its answer still ends by itself.
        const QByteArray strHold = bHeld ? "  i=0\n  while [ ! -e " + Quoted("answer") + " ] && [ $i -lt 600 ]; do\n"
                                             "    /bin/sleep 0.05; i=$((i+1))\n  done\n"
                                         : QByteArray();
        // Notes each call as one line of its arguments, then looks at the second: "query filetype
        // <path>" gives a type, "query default <type>" gives the program. The text type comes with
        // a charset, which the opener has to drop, as the tests expect the next question to be for
        // plain text/plain.
        Write("xdg-mime", "printf '%s\\n' \"$*\" >> " + Quoted("asked-mime") + "\ncase \"$2\" in\nfiletype)\n"
                          "  if [ -d \"$3\" ]; then echo inode/directory; else echo 'text/plain; charset=us-ascii'; fi ;;\n"
                          "default)\n" + strHold + "  printf '%s\\n' '" + strProgram + "' ;;\nesac\n");
        // Writes the URL once at the start and once after 0.3 s, so a test can tell a viewer that
        // was started from one that has ended.
        if (bWithOpener)
            Write("xdg-open", "printf '%s\\n' \"$1\" >> " + Quoted("asked-open") + "\n/bin/sleep 0.3\nprintf '%s\\n' \"$1\" >> "
                                  + Quoted("ended") + "\nexit 1\n");
        qputenv("PATH", QFile::encodeName(m_folder.path()));
    }
    ~CFakeDesktop() { qputenv("PATH", m_strOldPath); }

    // Creating the file is enough, as the waiting script only tests whether it exists.
    void Answer() { QFile(m_folder.filePath(QStringLiteral("answer"))).open(QIODevice::WriteOnly); }
    QStringList AskedTypes() const { return LinesOf("asked-mime"); }
    QStringList OpenedUrls() const { return LinesOf("asked-open"); }
    QStringList EndedUrls() const { return LinesOf("ended"); }

private:
    QByteArray Quoted(const char* pszName) const
    {
        return "'" + QFile::encodeName(m_folder.filePath(QString::fromLatin1(pszName))) + "'";
    }

    void Write(const char* pszName, const QByteArray& strBody)
    {
        QFile script(m_folder.filePath(QString::fromLatin1(pszName)));
        const QByteArray text = "#!/bin/sh\n" + strBody;
        EXPECT_TRUE(script.open(QIODevice::WriteOnly) && script.write(text) == text.size());
        script.close();
        // Done after the file is closed, when the whole text is written. Without the owner's
        // execute bit the script could not be started by name from PATH.
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // The lines a script has noted so far. A missing file means the script was not called yet and
    // gives an empty list; the empty piece after the last line break is skipped.
    QStringList LinesOf(const char* pszName) const
    {
        QFile file(m_folder.filePath(QString::fromLatin1(pszName)));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    QTemporaryDir m_folder;
    QByteArray m_strOldPath;
};

QStringList Sorted(QStringList lines)
{
    lines.sort();
    return lines;
}

QString OpenFailedText(const QString& strFile)
{
    return QStringLiteral("ファイルを開けませんでした。\n%1\n\nこのファイルを開くプログラムが見つからないか、起動に失敗しました。")
        .arg(strFile);
}

QString OpenFolderFailedText(const QString& strFolder)
{
    return QStringLiteral("フォルダを開けませんでした。\n%1\n\nフォルダを開くプログラムが見つからないか、起動に失敗しました。")
        .arg(strFolder);
}

// Only a file or folder no program could be started for is a failure: a
// viewer that ran and ended with an error opened it.
TEST_F(DetailWindowTest, OnlyWhatNoProgramCouldBeStartedForIsNamedInAWarning)
{
    const QString strFile = m_tree.PathOf(QStringLiteral("x/c.txt"));
    const QString strFolder = m_tree.PathOf(QStringLiteral("x"));
    const QStringList bothUrls = Sorted({FileUrl(strFile).toString(QUrl::FullyEncoded),
                                         FileUrl(strFolder).toString(QUrl::FullyEncoded)});
    // Two questions for each thing opened: first its type, then the program for that type. That
    // makes four for a file and its folder.
    const QStringList bothQuestions =
        Sorted({QStringLiteral("query filetype ") + strFile, QStringLiteral("query filetype ") + strFolder,
                QStringLiteral("query default text/plain"), QStringLiteral("query default inode/directory")});
    struct Case
    {
        const char* pszWhat;
        QByteArray strProgram;
        bool bWithOpener;
        bool bFails;
    } const cases[] = {
        {"a program that runs, then ends with an error", "viewer.desktop", true, false},
        {"no program for the type", "", true, true},
        {"a program, but no opener to start it", "viewer.desktop", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        // The dialogs belong to the fixture and keep their messages from case to case, so the
        // counts below need an empty list.
        m_dialogs.messages.clear();
        CFakeDesktop desktop(c.strProgram, false, c.bWithOpener);
        m_dialogs.bRealOpener = true;
        // Used after the window is gone, but only to compare addresses with pOwner; it must not be
        // dereferenced there.
        CDupDetailDlg* pDetail = nullptr;
        OpenGroup([&](CDupDetailDlg& detail) {
            pDetail = &detail;
            QListView& list = *Control<QListView>(detail, DetailWindowIds::kFileList);
            DoubleClickRow(list, RowWithText(list, QStringLiteral("x/c.txt")));
            Click(detail, DetailWindowIds::kOpenFolder);
            // Both lookups are done once the desktop has been asked both
            // times and the wait cursor is gone.
            EXPECT_TRUE(QTest::qWaitFor([&] { return desktop.AskedTypes().size() == 4 || m_dialogs.messages.size() == 2; },
                                        10000));
            EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::overrideCursor() == nullptr; }, 10000));
            if (!c.bFails) {
                // The viewers end with an error while the window looks on.
                EXPECT_TRUE(QTest::qWaitFor([&] { return desktop.EndedUrls().size() == 2; }, 10000));
                // Leaves a little time after the viewers' exit for a warning to turn up, as one
                // that came late would otherwise go unnoticed.
                QTest::qWait(100);
            }
            EXPECT_TRUE(detail.isVisible());
        });
        // The two lookups may interleave.
        EXPECT_EQ(Sorted(desktop.AskedTypes()), bothQuestions);
        if (!c.bFails) {
            EXPECT_TRUE(m_dialogs.messages.empty());
            EXPECT_EQ(Sorted(desktop.OpenedUrls()), bothUrls);
            continue;
        }
        // In both failing cases no viewer may have run, and each of the two requests must have its
        // own warning.
        EXPECT_TRUE(desktop.OpenedUrls().empty());
        ASSERT_EQ(m_dialogs.messages.size(), 2u);
        // The two lookups may end in either order.
        if (m_dialogs.messages[0].strCaption != QStringLiteral("ファイルを開く"))
            std::swap(m_dialogs.messages[0], m_dialogs.messages[1]);
        EXPECT_EQ(m_dialogs.messages[0].strText, OpenFailedText(strFile));
        EXPECT_EQ(m_dialogs.messages[0].strCaption, QStringLiteral("ファイルを開く"));
        EXPECT_EQ(m_dialogs.messages[0].icon, MessageIcon::Warning);
        // The group's window was still open when the failure came, so the box belongs to it and
        // not to the main window.
        EXPECT_EQ(m_dialogs.messages[0].pOwner, pDetail);
        EXPECT_EQ(m_dialogs.messages[1].strText, OpenFolderFailedText(strFolder));
        EXPECT_EQ(m_dialogs.messages[1].strCaption, QStringLiteral("フォルダを開く"));
        EXPECT_EQ(m_dialogs.messages[1].pOwner, pDetail);
    }
    // The program's own opener does not go through QDesktopServices, so the recorder must have
    // stayed empty in every case.
    EXPECT_TRUE(m_urls.opened.empty());
}

// While the desktop is asked the wait cursor shows and the window goes on
// taking keys; a failure that comes after the window closed belongs to the
// window that opened it.
TEST_F(DetailWindowTest, TheWaitCursorShowsWhileTheDesktopIsAskedAndTheWindowStaysLive)
{
    // No program, and the answer is held back: the request hangs at its second question until
    // Answer(), and then it fails.
    CFakeDesktop desktop("", true);
    m_dialogs.bRealOpener = true;
    OpenGroup([&](CDupDetailDlg& detail) {
        QListView& list = *Control<QListView>(detail, DetailWindowIds::kFileList);
        SelectRow(list, RowWithText(list, QStringLiteral("x/c.txt")));
        QTest::keyClick(&list, Qt::Key_Return);
        // After the second question the script is waiting, so the cursor and the empty message
        // list can be checked without a race against the answer.
        EXPECT_TRUE(QTest::qWaitFor([&] { return desktop.AskedTypes().size() == 2; }, 10000));
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        // The selected file is the last of three lines; that Home reaches row 0 shows that the
        // window handles keys during the lookup.
        QTest::keyClick(&list, Qt::Key_Home);
        EXPECT_EQ(list.currentIndex().row(), 0);
        EXPECT_TRUE(m_dialogs.messages.empty());
    });
    // Let go only after OpenGroup has returned, so the failure arrives when the group's window no
    // longer exists and has to go to the main window.
    desktop.Answer();
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_dialogs.messages.size() == 1; }, 10000));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    ASSERT_EQ(m_dialogs.messages.size(), 1u);
    EXPECT_EQ(m_dialogs.messages[0].strText, OpenFailedText(m_tree.PathOf(QStringLiteral("x/c.txt"))));
    EXPECT_EQ(m_dialogs.messages[0].pOwner, &m_dlg);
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

    // Sends the tooltip event straight to the middle of the line instead of resting the mouse
    // there and waiting. Gives the text of the tooltip, or an empty string when none is showing.
    const auto tipAt = [&](const QString& strText) {
        const QModelIndex index = list.model()->index(RowWithText(list, strText), 0);
        const QPoint at = list.visualRect(index).center();
        QHelpEvent help(QEvent::ToolTip, at, list.viewport()->mapToGlobal(at));
        QApplication::sendEvent(list.viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    // Asked first, while no tooltip of another line can still be on the screen and be taken for
    // this one's.
    EXPECT_EQ(tipAt(QStringLiteral("short.txt")), QString());
    EXPECT_EQ(tipAt(QString::fromStdString(strLong)), QString::fromStdString(strLong));
    EXPECT_EQ(tipAt(QString::fromStdString(strLongest)), QString::fromStdString(strLongest));
}

TEST(DetailWindow, CaptionShowsTheFullSizeOfFilesOver4GiB)
{
    CFixtureTree tree;
    // 5 x 2^30 + 3 = 5368709123 bytes. Cut to 32 bits this would be 1073741827, so a size that is
    // narrowed on its way to the caption shows up at once.
    constexpr uint64_t kSize = (5ull << 30) + 3;
    tree.WriteSparse(QStringLiteral("big-1.img"), kSize);
    tree.WriteSparse(QStringLiteral("disks/big-2.img"), kSize);
    // Comparing 10 GiB of holes would take the test's whole time; the
    // group is made as the grouping phase makes it, from the walk's sizes.
    CFolderTable folders(CString(tree.Root().toStdString()));
    // The returned number stands for the folder "disks" below the root; the second entry carries
    // it, and the window builds "disks/big-2.img" from it.
    const uint32_t nDisks = folders.AddFolder(CFolderTable::kRoot, folders.StoreName("disks"));
    CEntryList<FileEntry> group;
    // The size is read back from the file on disk, not taken from kSize, so the test also depends
    // on the sparse file reporting its full length.
    group.AddTail(FileEntry{folders.StoreName("big-1.img"), static_cast<uint64_t>(QFileInfo(tree.PathOf("big-1.img")).size()),
                            CFolderTable::kRoot, FileEntry::File});
    group.AddTail(FileEntry{folders.StoreName("big-2.img"),
                            static_cast<uint64_t>(QFileInfo(tree.PathOf("disks/big-2.img")).size()), nDisks,
                            FileEntry::File});
    CScriptedDialogs dialogs;

    CDupDetailDlg detail(group, folders, dialogs);

    EXPECT_EQ(detail.windowTitle(), QStringLiteral("重複ファイルの確認（重複ファイル数 2, サイズ 5368709123 バイト）"));
    // The numbers are the files' positions in the group, in the order they were added.
    const std::vector<TaggedLine> expected = {{"big-1.img", 0}, {"disks/big-2.img", 1}};
    EXPECT_EQ(LinesOf(*Control<QListView>(detail, DetailWindowIds::kFileList)), expected);
}

} // namespace
