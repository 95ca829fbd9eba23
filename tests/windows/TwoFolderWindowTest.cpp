/*
 * Drives the main window with a second folder set and checks what a run over two folders shows:
 * groups that span both, the line for files found in folder 2 alone, and the refusals that leave
 * earlier results standing. A detection test writes a temporary tree first, then calls DetectIn to
 * fill both edits and run, then reads the result list or opens one of its lines. Dialogs are
 * answered and recorded by m_dialogs, opened URLs are caught by CUrlRecorder, and an injected
 * system-call fault stands in for a folder that cannot be listed.
 */
#include "CDupDetailDlg.h"
#include "CFixtureTree.h"
#include "CNamedEvent.h"
#include "CPairwickDlg.h"
#include "CScriptedDialogs.h"
#include "CUrlRecorder.h"
#include "ControlIds.h"
#include "SystemCalls.h"
#include "WindowDriving.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <vector>

namespace {

// A library (folder 1) and an import folder (folder 2) beside it: two
// pictures already in the library, one of them twice, and two that are not.
// The walk lists a folder's files before those of its subfolders, so the
// library's first beach picture is the one in its root.
void WriteLibraryAndImport(CFixtureTree& tree)
{
    // Several different pictures share a size: beach, river and the library's own file have 13
    // bytes, hill and lake 12. Size alone would join them, so the groups expected by the tests
    // depend on the contents.
    tree.Write(QStringLiteral("library/beach.jpg"), "beach picture");
    tree.Write(QStringLiteral("library/2019/beach copy.jpg"), "beach picture");
    tree.Write(QStringLiteral("library/2019/hill.jpg"), "hill picture");
    tree.Write(QStringLiteral("library/only-in-library.jpg"), "library alone");
    tree.Write(QStringLiteral("import/beach.jpg"), "beach picture");
    tree.Write(QStringLiteral("import/new/hill.jpg"), "hill picture");
    tree.Write(QStringLiteral("import/new/lake.jpg"), "lake picture");
    tree.Write(QStringLiteral("import/river.jpg"), "river picture");
    // Zero bytes: it is in neither a group nor the count of files found in folder 2 alone, which
    // is 2 for lake.jpg and river.jpg.
    tree.Write(QStringLiteral("import/empty.jpg"), "");
}

// The texts of lines, sorted: the order of a sorted list depends on the
// locale's collation.
std::vector<QString> SortedTexts(const std::vector<TaggedLine>& lines)
{
    std::vector<QString> texts;
    for (const TaggedLine& line : lines)
        texts.push_back(line.strText);
    // QString's own comparison goes by code units, whatever the locale, so expected lists can be
    // written in a fixed order: フォルダ (U+30D5) comes before 重複 (U+91CD).
    std::sort(texts.begin(), texts.end());
    return texts;
}

class TwoFolderWindowTest : public ::testing::Test
{
protected:
    TwoFolderWindowTest() : m_event(kCancelEventName), m_dlg(m_event, m_dialogs) { m_dlg.show(); }

    QAbstractItemView& ResultList() { return *Control<QAbstractItemView>(m_dlg, MainWindowIds::kResultList); }
    QLineEdit& Folder1() { return *Control<QLineEdit>(m_dlg, MainWindowIds::kFolder1); }
    QLineEdit& Folder2() { return *Control<QLineEdit>(m_dlg, MainWindowIds::kFolder2); }

    // An empty strFolder2 makes a one-folder run. The run is over when this returns, finished or
    // refused, so callers read the list and the messages at once.
    void DetectIn(const QString& strFolder1, const QString& strFolder2)
    {
        SetFolder1(m_dlg, strFolder1);
        Folder2().setText(strFolder2);
        // The switch starts unchecked, and without it import/new would not be walked and its
        // hill.jpg and lake.jpg would be missed.
        Control<QCheckBox>(m_dlg, MainWindowIds::kIncludeSubfolders2)->setChecked(true);
        RunDetect(m_dlg);
    }

    // The detail window a result line opens: its caption and lines.
    SeenDetail OpenLine(const QString& strLine, std::function<void(CDupDetailDlg&)> work = {})
    {
        CDetailWatcher watcher(std::move(work));
        DoubleClickRow(ResultList(), RowWithText(ResultList(), strLine));
        // EXPECT, since a fatal assertion cannot be used in a function that returns a value; the
        // empty SeenDetail then keeps front() off an empty vector.
        EXPECT_EQ(watcher.seen.size(), 1u) << strLine.toStdString();
        return watcher.seen.empty() ? SeenDetail{} : watcher.seen.front();
    }

    CScriptedDialogs m_dialogs;
    CNamedEvent m_event;
    CPairwickDlg m_dlg;
    CFixtureTree m_tree;
};

TEST_F(TwoFolderWindowTest, TheFolder2RowIsShownWithItsOwnSwitchUnchecked)
{
    for (int nId : {MainWindowIds::kFolder2, MainWindowIds::kPickFolder2, MainWindowIds::kIncludeSubfolders2})
        EXPECT_TRUE(Control<QWidget>(m_dlg, nId)->isVisible()) << nId;
    QCheckBox& switch2 = *Control<QCheckBox>(m_dlg, MainWindowIds::kIncludeSubfolders2);
    EXPECT_EQ(switch2.text(), QStringLiteral("サブフォルダを含める(&U)"));
    EXPECT_FALSE(switch2.isChecked());
    bool bLabelShown = false;
    for (QLabel* pLabel : m_dlg.findChildren<QLabel*>())
        bLabelShown = bLabelShown || (pLabel->text() == QStringLiteral("フォルダ２（オプショナル）(&O)") && pLabel->isVisible());
    EXPECT_TRUE(bLabelShown);
    EXPECT_EQ(Folder2().accessibleName(), QStringLiteral("フォルダ２のパス"));
}

// Button 1004 opens the picker at the folder in edit 1001 and writes there;
// folder 1 stays as it was.
TEST_F(TwoFolderWindowTest, ThePickerOfFolder2StartsAtItAndFillsIt)
{
    const QString strFolder = m_tree.MakeFolder(QStringLiteral("取り込み"));
    Folder1().setText(QStringLiteral("/one"));
    Folder2().setText(strFolder);
    m_dialogs.strPickedFolder = QStringLiteral("/picked/folder");
    Click(m_dlg, MainWindowIds::kPickFolder2);
    EXPECT_EQ(m_dialogs.pickerStartFolders, QStringList{strFolder});
    EXPECT_EQ(m_dialogs.pickerTitles, QStringList{QStringLiteral("フォルダを選択して下さい")});
    EXPECT_EQ(Folder2().text(), QStringLiteral("/picked/folder"));
    EXPECT_EQ(Folder1().text(), QStringLiteral("/one"));

    // Nothing is picked this time, so the edit keeps its text. That text is /picked/folder, which
    // is no folder on disk, and the picker starts at the home folder instead.
    m_dialogs.strPickedFolder.clear();
    Click(m_dlg, MainWindowIds::kPickFolder2);
    EXPECT_EQ(Folder2().text(), QStringLiteral("/picked/folder"));
    EXPECT_EQ(m_dialogs.pickerStartFolders.last(), QDir::homePath());
}

TEST_F(TwoFolderWindowTest, AFolderDroppedOnEdit1001FillsItAndAnywhereElseFillsEdit1000)
{
    const QString strFirst = m_tree.MakeFolder(QStringLiteral("first"));
    const QString strSecond = m_tree.MakeFolder(QStringLiteral("second"));

    DropPathsAt(m_dlg, {strSecond}, Folder2().geometry().center());
    EXPECT_EQ(Folder2().text(), strSecond);
    EXPECT_EQ(Folder1().text(), QString());

    // The status label belongs to neither edit, so the drop falls to folder 1, and folder 2 keeps
    // what the first drop gave it.
    DropPathsAt(m_dlg, {strFirst}, Control<QWidget>(m_dlg, MainWindowIds::kStatus)->geometry().center());
    EXPECT_EQ(Folder1().text(), strFirst);
    EXPECT_EQ(Folder2().text(), strSecond);

    DropPathsAt(m_dlg, {strFirst, strSecond}, Folder2().geometry().center());
    ASSERT_EQ(m_dialogs.messages.size(), 1u);
    EXPECT_EQ(m_dialogs.messages[0].strCaption, QStringLiteral("検索フォルダのドロップ"));
    EXPECT_EQ(Folder2().text(), strSecond);
}

// Each refusal of folder 2 has its own text, and the lines of the run
// before stay.
TEST_F(TwoFolderWindowTest, EachRefusalOfFolder2KeepsThePreviousLines)
{
    WriteLibraryAndImport(m_tree);
    const QString strLibrary = m_tree.PathOf(QStringLiteral("library"));
    DetectIn(strLibrary, QString());
    const std::vector<TaggedLine> before = LinesOf(ResultList());
    // One line for the two beach pictures in the library; with no folder 2 there is no line for
    // files found there alone.
    ASSERT_EQ(before.size(), 1u) << "a one-folder run, as ever";

    // A missing path, a path that is a file, and folder 1 itself. The last has a slash added, so
    // the two texts differ and the sameness has to be found by more than comparing strings.
    const struct
    {
        QString strFolder2;
        QString strText;
        QString strCaption;
    } cases[] = {
        {m_tree.PathOf(QStringLiteral("missing")), QStringLiteral("フォルダ２に正しいパスを指定してください。"),
         QStringLiteral("フォルダ２が存在しません")},
        {m_tree.PathOf(QStringLiteral("import/river.jpg")), QStringLiteral("フォルダ２にはフォルダを指定してください。"),
         QStringLiteral("フォルダ２がフォルダではありません")},
        {strLibrary + QStringLiteral("/"), QStringLiteral("フォルダ１とフォルダ２が同じフォルダです。"),
         QStringLiteral("フォルダ２の指定")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.strFolder2.toStdString());
        m_dialogs.messages.clear();
        DetectIn(strLibrary, c.strFolder2);
        ASSERT_EQ(m_dialogs.messages.size(), 1u);
        EXPECT_EQ(m_dialogs.messages[0].strText, c.strText);
        EXPECT_EQ(m_dialogs.messages[0].strCaption, c.strCaption);
        EXPECT_EQ(m_dialogs.messages[0].icon, MessageIcon::Warning);
        EXPECT_EQ(LinesOf(ResultList()), before);
        // Still the status of the earlier run: a refusal does not reset it.
        EXPECT_EQ(StatusText(m_dlg), QStringLiteral("調査完了"));
    }
}

// Groups join the library's copies to the imported ones; the only-in-2
// line opens the files that have none, with no move to the trash.
TEST_F(TwoFolderWindowTest, GroupsAcrossTheFoldersAndTheFilesOnlyInFolder2)
{
    WriteLibraryAndImport(m_tree);
    DetectIn(m_tree.PathOf(QStringLiteral("library")), m_tree.PathOf(QStringLiteral("import")));
    ASSERT_TRUE(m_dialogs.messages.empty());

    const std::vector<QString> texts = SortedTexts(LinesOf(ResultList()));
    // beach.jpg counts 2 copies in the library and 1 import, 3 in all; hill.jpg counts 1 and 1. Of
    // the imports, lake.jpg and river.jpg have no copy.
    const std::vector<QString> expected = {QStringLiteral("フォルダ２だけのファイル 2 件"),
                                           QStringLiteral("重複ファイル数 2：hill.jpg"),
                                           QStringLiteral("重複ファイル数 3：beach.jpg")};
    EXPECT_EQ(texts, expected);
    EXPECT_TRUE(Control<QPushButton>(m_dlg, MainWindowIds::kRemoveLine)->isEnabled());

    CUrlRecorder urls;
    const SeenDetail beach = OpenLine(QStringLiteral("重複ファイル数 3：beach.jpg"), [](CDupDetailDlg& detail) {
        QListView& list = *Control<QListView>(detail, DetailWindowIds::kFileList);
        // The full-width number in front of a line is the folder the file came from, which is what
        // separates the two files named beach.jpg.
        DoubleClickRow(list, RowWithText(list, QStringLiteral("２：beach.jpg")));
        SelectRow(list, RowWithText(list, QStringLiteral("１：2019/beach copy.jpg")));
        Click(detail, DetailWindowIds::kOpenFolder);
    });
    EXPECT_EQ(SortedTexts(beach.lines), (std::vector<QString>{QStringLiteral("１：2019/beach copy.jpg"), QStringLiteral("１：beach.jpg"),
                                             QStringLiteral("２：beach.jpg")}));
    EXPECT_TRUE(beach.strCaption.startsWith(QStringLiteral("重複ファイルの確認（重複ファイル数 3, サイズ 13 バイト）")))
        << beach.strCaption.toStdString();
    // In the order of the work above: the double click opens the file itself, the button opens the
    // folder that holds the selected file.
    EXPECT_EQ(urls.opened, (std::vector<QUrl>{QUrl::fromLocalFile(m_tree.PathOf(QStringLiteral("import/beach.jpg"))),
                                              QUrl::fromLocalFile(m_tree.PathOf(QStringLiteral("library/2019")))}));

    urls.opened.clear();
    // Starts as true so that the check fails if the callback never runs.
    bool bMoveShown = true;
    QString strListName;
    const SeenDetail onlyIn2 = OpenLine(QStringLiteral("フォルダ２だけのファイル 2 件"), [&](CDupDetailDlg& detail) {
        bMoveShown = Control<QPushButton>(detail, DetailWindowIds::kMoveToTrash)->isVisible();
        QListView& list = *Control<QListView>(detail, DetailWindowIds::kFileList);
        strListName = list.accessibleName();
        SelectRow(list, RowWithText(list, QStringLiteral("new/lake.jpg")));
        Click(detail, DetailWindowIds::kOpenFolder);
    });
    EXPECT_FALSE(bMoveShown);
    EXPECT_EQ(strListName, QStringLiteral("フォルダ２だけのファイル")) << "named for what it holds";
    EXPECT_EQ(onlyIn2.strCaption, QStringLiteral("フォルダ２だけのファイル（2 件）"));
    EXPECT_EQ(SortedTexts(onlyIn2.lines), (std::vector<QString>{QStringLiteral("new/lake.jpg"), QStringLiteral("river.jpg")}));
    EXPECT_EQ(urls.opened, std::vector<QUrl>{QUrl::fromLocalFile(m_tree.PathOf(QStringLiteral("import/new")))});
}

// Folder 2 inside folder 1: an imported picture is one file, on folder 2's
// side, and only its copies elsewhere in the library group with it.
// A folder of the library that cannot be listed may hold a copy of any
// imported file: the only-in-2 line says the list cannot be told, and
// opening it says which folder kept it from being made.
TEST_F(TwoFolderWindowTest, TheFilesOnlyInFolder2AreWithheldWhenAFolderOfFolder1CannotBeListed)
{
    WriteLibraryAndImport(m_tree);
    // Opening a name that ends in 2019 fails with EACCES; returning 0 lets the other calls
    // through.
    const sys::CFaultScope denied([](sys::Call call, const char* pszName) {
        return call == sys::Call::Open && std::string_view(pszName).ends_with("2019") ? EACCES : 0;
    });
    DetectIn(m_tree.PathOf(QStringLiteral("library")), m_tree.PathOf(QStringLiteral("import")));
    // The copy in 2019 is out of reach, so beach.jpg counts 2 instead of 3. The library's hill.jpg
    // is in there too, so import/new/hill.jpg looks as if it had no copy; a list of such files
    // would wrongly include it.
    const QString strWithheld = QStringLiteral("フォルダ２だけのファイル（確認できません）");
    EXPECT_EQ(SortedTexts(LinesOf(ResultList())),
              (std::vector<QString>{strWithheld, QStringLiteral("重複ファイル数 2：beach.jpg")}));

    // Messages from the run itself are dropped, leaving the one that opening the line brings.
    m_dialogs.messages.clear();
    CDetailWatcher watcher;
    DoubleClickRow(ResultList(), RowWithText(ResultList(), strWithheld));
    EXPECT_TRUE(watcher.seen.empty());
    ASSERT_EQ(m_dialogs.messages.size(), 1u);
    EXPECT_EQ(m_dialogs.messages[0].strCaption, strWithheld);
    EXPECT_TRUE(m_dialogs.messages[0].strText.contains(m_tree.PathOf(QStringLiteral("library/2019"))))
        << m_dialogs.messages[0].strText.toStdString();
}

// The import folder is reached from both sides, yet import/beach.jpg counts once: with
// 2018/beach.jpg that makes 2, not 3. lake.jpg lies under folder 1 as well, but counts as a file
// of folder 2 alone.
TEST_F(TwoFolderWindowTest, AFolder2InsideFolder1AsksWhichImportsAreElsewhereInTheLibrary)
{
    m_tree.Write(QStringLiteral("Pictures/2018/beach.jpg"), "beach picture");
    m_tree.Write(QStringLiteral("Pictures/import/beach.jpg"), "beach picture");
    m_tree.Write(QStringLiteral("Pictures/import/lake.jpg"), "lake picture");
    DetectIn(m_tree.PathOf(QStringLiteral("Pictures")), m_tree.PathOf(QStringLiteral("Pictures/import")));
    ASSERT_TRUE(m_dialogs.messages.empty());
    EXPECT_EQ(SortedTexts(LinesOf(ResultList())), (std::vector<QString>{QStringLiteral("フォルダ２だけのファイル 1 件"),
                                           QStringLiteral("重複ファイル数 2：beach.jpg")}));
}

} // namespace
