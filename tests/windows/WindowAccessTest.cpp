// The main window for the keyboard and a screen reader: a stray Escape
// keeps the results, every control has a name of its own, Tab follows the
// screen, mnemonics and the context menu work from the keyboard, message
// boxes name their parts, and the system's errors read in Japanese.

#include "CFixtureTree.h"
#include "CNamedEvent.h"
#include "CPairwickDlg.h"
#include "CQtUserDialogs.h"
#include "CScriptedDialogs.h"
#include "ControlIds.h"
#include "ErrorText.h"
#include "JapaneseErrorTexts.h"
#include "SystemCalls.h"
#include "WindowDriving.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <map>

namespace {

const QString kCompleted = QStringLiteral("調査完了");

struct AccessibleNode
{
    QString strName;
    QAccessible::Role role;
    QString strDescription;
};

// Everything a screen reader is shown below iface, depth first.
void CollectShown(QAccessibleInterface* pInterface, std::vector<AccessibleNode>& nodes)
{
    for (int i = 0; i < pInterface->childCount(); ++i) {
        QAccessibleInterface* pChild = pInterface->child(i);
        if (!pChild || pChild->state().invisible)
            continue;
        nodes.push_back({pChild->text(QAccessible::Name), pChild->role(), pChild->text(QAccessible::Description)});
        CollectShown(pChild, nodes);
    }
}

std::vector<AccessibleNode> ShownTo(QWidget& window)
{
    std::vector<AccessibleNode> nodes;
    CollectShown(QAccessible::queryAccessibleInterface(&window), nodes);
    return nodes;
}

bool IsControl(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::List:
    case QAccessible::Tree:
    case QAccessible::StaticText:
    case QAccessible::Graphic:
    case QAccessible::ScrollBar: return true;
    default: return false;
    }
}

class WindowAccessTest : public ::testing::Test
{
protected:
    WindowAccessTest() : m_event(kCancelEventName), m_dlg(m_event, m_dialogs)
    {
        m_tree.Write(QStringLiteral("a.txt"), "same");
        m_tree.Write(QStringLiteral("sub/b.txt"), "same");
        m_dlg.show();
        QApplication::setActiveWindow(&m_dlg);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&m_dlg));
    }

    QAbstractItemView& ResultList() { return *Control<QAbstractItemView>(m_dlg, MainWindowIds::kResultList); }
    QLineEdit& Folder1() { return *Control<QLineEdit>(m_dlg, MainWindowIds::kFolder1); }

    void DetectInTree()
    {
        SetFolder1(m_dlg, m_tree.Root());
        RunDetect(m_dlg);
        ASSERT_EQ(StatusText(m_dlg), kCompleted);
    }

    // The label under the status that says whose results are on screen.
    QLabel* ResultFolders()
    {
        for (QLabel* pLabel : m_dlg.findChildren<QLabel*>())
            if (pLabel->text().startsWith(QStringLiteral("表示中の結果のフォルダ：")))
                return pLabel;
        return nullptr;
    }

    QMenu* OpenMenuByKey(Qt::Key key, Qt::KeyboardModifiers modifiers)
    {
        ResultList().setFocus();
        QTest::keyClick(&ResultList(), key, modifiers);
        if (!QTest::qWaitFor([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }, 2000))
            return nullptr;
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    }

    CScriptedDialogs m_dialogs;
    CNamedEvent m_event;
    CPairwickDlg m_dlg;
    CFixtureTree m_tree;
};

// Escape on any control, or right after leaving the context menu, neither
// closes the window nor touches its results; the close button does close,
// without a question when no run is going.
TEST_F(WindowAccessTest, EscapeNeverClosesTheWindowNorLosesItsResults)
{
    DetectInTree();
    const std::vector<TaggedLine> lines = LinesOf(ResultList());
    ASSERT_EQ(lines.size(), 1u);

    for (int nId : {MainWindowIds::kFolder1, MainWindowIds::kResultList, MainWindowIds::kDetect,
                    MainWindowIds::kIncludeSubfolders2}) {
        QWidget& control = *Control<QWidget>(m_dlg, nId);
        control.setFocus();
        QTest::keyClick(&control, Qt::Key_Escape);
        EXPECT_TRUE(m_dlg.isVisible()) << nId;
    }
    QMenu* pMenu = OpenMenuByKey(Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_NE(pMenu, nullptr);
    QTest::keyClick(pMenu, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !pMenu->isVisible(); }, 2000));
    QTest::keyClick(&ResultList(), Qt::Key_Escape);

    EXPECT_TRUE(m_dlg.isVisible());
    EXPECT_EQ(LinesOf(ResultList()), lines);
    EXPECT_EQ(StatusText(m_dlg), kCompleted);

    Click(m_dlg, MainWindowIds::kClose);
    EXPECT_FALSE(m_dlg.isVisible());
    EXPECT_TRUE(m_dialogs.questions.empty());
}

// Read back as a screen reader reads it, after a run: every control has a
// name, no two share one, and each folder's controls say which folder.
TEST_F(WindowAccessTest, EveryControlHasANameOfItsOwn)
{
    DetectInTree();
    std::map<QString, int> seen;
    int nControls = 0;
    for (const AccessibleNode& node : ShownTo(m_dlg)) {
        if (!IsControl(node.role))
            continue;
        ++nControls;
        // A combo box's name is the choice it shows; what it is for, its
        // description.
        const QString& strKnownBy = node.role == QAccessible::ComboBox ? node.strDescription : node.strName;
        EXPECT_FALSE(strKnownBy.trimmed().isEmpty()) << "an unnamed control, role " << node.role;
        ++seen[strKnownBy];
    }
    for (const auto& [strName, nCount] : seen)
        EXPECT_EQ(nCount, 1) << strName.toStdString();
    EXPECT_GE(nControls, 15);
    for (const char* pszName : {"フォルダ１のパス", "フォルダ２のパス", "フォルダ１を参照", "フォルダ２を参照",
                                "フォルダ１のサブフォルダを含める", "フォルダ２のサブフォルダを含める", "最小サイズ",
                                "最小サイズの単位", "除外するフォルダ・ファイル", "検索結果"})
        EXPECT_EQ(seen.count(QString::fromUtf8(pszName)), 1u) << pszName;
    // The totals read as what they say.
    const QString strSummary = Control<QLabel>(m_dlg, MainWindowIds::kSummary)->text();
    ASSERT_FALSE(strSummary.isEmpty());
    EXPECT_EQ(seen.count(strSummary), 1u) << strSummary.toStdString();
}

// The folder fields are reached by their labels' letters; the totals' name
// follows their text, before a run and after a choice.
TEST_F(WindowAccessTest, TheFolderFieldsHaveLettersAndTheTotalsReadAsShown)
{
    QLabel& summary = *Control<QLabel>(m_dlg, MainWindowIds::kSummary);
    EXPECT_EQ(summary.accessibleName(), QStringLiteral("結果の集計"));
    QTest::keyClick(&m_dlg, Qt::Key_O, Qt::AltModifier);
    EXPECT_TRUE(Control<QWidget>(m_dlg, MainWindowIds::kFolder2)->hasFocus());
    QTest::keyClick(&m_dlg, Qt::Key_F, Qt::AltModifier);
    EXPECT_TRUE(Folder1().hasFocus());

    DetectInTree();
    EXPECT_EQ(summary.accessibleName(), summary.text());
    EXPECT_TRUE(ChooseFromButtonMenu(m_dlg, MainWindowIds::kAutoSelect, QStringLiteral("各グループで最初のファイルを残す")));
    EXPECT_TRUE(summary.text().contains(QStringLiteral("選択 1 ファイル"))) << summary.text().toStdString();
    EXPECT_EQ(summary.accessibleName(), summary.text());
}

TEST_F(WindowAccessTest, TabGoesDownTheFoldersColumnThenToTheListAndTheButtonsUnderIt)
{
    DetectInTree();
    Folder1().setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Folder1().hasFocus(); }));
    const int expected[] = {MainWindowIds::kPickFolder1, MainWindowIds::kIncludeSubfolders, MainWindowIds::kFolder2,
                            MainWindowIds::kPickFolder2, MainWindowIds::kIncludeSubfolders2, MainWindowIds::kMinSize,
                            MainWindowIds::kMinSizeUnit, MainWindowIds::kExclude, MainWindowIds::kDetect,
                            MainWindowIds::kResultList, MainWindowIds::kAutoSelect, MainWindowIds::kRemoveLine,
                            MainWindowIds::kClose, MainWindowIds::kFolder1};
    for (int nId : expected) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), Control<QWidget>(m_dlg, nId)) << nId;
    }
}

// A mnemonic presses its button as a click would, after showing it pressed
// for a moment.
TEST_F(WindowAccessTest, AltWithTheUnderlinedLetterWorksEachButtonAndSwitch)
{
    QCheckBox& switch1 = *Control<QCheckBox>(m_dlg, MainWindowIds::kIncludeSubfolders);
    QCheckBox& switch2 = *Control<QCheckBox>(m_dlg, MainWindowIds::kIncludeSubfolders2);
    QTest::keyClick(&m_dlg, Qt::Key_S, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return switch1.isChecked(); }, 2000));
    QTest::keyClick(&m_dlg, Qt::Key_U, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return switch2.isChecked(); }, 2000));

    QTest::keyClick(&m_dlg, Qt::Key_1, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_dialogs.pickerTitles.size() == 1; }, 2000));
    QTest::keyClick(&m_dlg, Qt::Key_2, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_dialogs.pickerTitles.size() == 2; }, 2000));

    Folder1().setText(m_tree.Root());
    QTest::keyClick(&m_dlg, Qt::Key_D, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return StatusText(m_dlg) == kCompleted && !m_dlg.IsRunning(); }, 60'000));
    EXPECT_EQ(LinesOf(ResultList()).size(), 1u);

    QTest::keyClick(&m_dlg, Qt::Key_R, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !m_dialogs.messages.empty(); }, 2000)) << "nothing selected to remove";
    ASSERT_EQ(m_dialogs.messages.size(), 1u);
    EXPECT_EQ(m_dialogs.messages[0].strCaption, QStringLiteral("アイテムの削除"));

    QTest::keyClick(&m_dlg, Qt::Key_X, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !m_dlg.isVisible(); }, 2000));
}

// The Menu key and Shift+F10 open the list's menu where a screen reader
// finds it with its entry, and the arrow keys and Enter choose from it.
TEST_F(WindowAccessTest, TheResultListsMenuOpensFromTheKeyboardAndIsShownToAScreenReader)
{
    DetectInTree();
    const struct
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } keys[] = {{Qt::Key_Menu, Qt::NoModifier}, {Qt::Key_F10, Qt::ShiftModifier}};
    for (const auto& k : keys) {
        SCOPED_TRACE(k.key);
        m_dialogs.saveFilters.clear();
        QMenu* pMenu = OpenMenuByKey(k.key, k.modifiers);
        ASSERT_NE(pMenu, nullptr);
        QAccessibleInterface* pInterface = QAccessible::queryAccessibleInterface(pMenu);
        ASSERT_NE(pInterface, nullptr);
        EXPECT_EQ(pInterface->role(), QAccessible::PopupMenu);
        EXPECT_EQ(pInterface->text(QAccessible::Name), QStringLiteral("検索結果のメニュー"));
        ASSERT_EQ(pInterface->childCount(), 2);
        EXPECT_EQ(pInterface->child(0)->text(QAccessible::Name), QStringLiteral("結果を保存..."));
        // Greyed out while no copy is chosen: the arrow key passes it by.
        EXPECT_EQ(pInterface->child(1)->text(QAccessible::Name), QStringLiteral("選択したファイルをゴミ箱へ移動"));

        QTest::keyClick(pMenu, Qt::Key_Down);
        QTest::keyClick(pMenu, Qt::Key_Return);
        EXPECT_TRUE(QTest::qWaitFor([&] { return m_dialogs.saveFilters.size() == 1; }, 2000));
        EXPECT_FALSE(pMenu->isVisible());
    }
}

// The toolkit's box, as a screen reader finds it: its picture named for
// what it means, its text, its row of buttons and each button.
TEST_F(WindowAccessTest, AMessageBoxNamesEachOfItsParts)
{
    CQtUserDialogs dialogs;
    const struct
    {
        MessageIcon icon;
        const char* pszIconName;
    } cases[] = {{MessageIcon::Information, "情報"}, {MessageIcon::Warning, "警告"}, {MessageIcon::Error, "エラー"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszIconName);
        std::vector<AccessibleNode> nodes;
        CModalWatcher watcher([&](QWidget& box) {
            nodes = ShownTo(box);
            box.close();
        });
        dialogs.AskOkCancel(&m_dlg, QStringLiteral("調査中です。中止して終了しますか？"), QStringLiteral("Pairwick"), c.icon);
        ASSERT_EQ(watcher.Seen(), 1);
        QStringList names;
        for (const AccessibleNode& node : nodes) {
            EXPECT_FALSE(node.strName.isEmpty()) << "an unnamed part, role " << node.role;
            names << node.strName;
        }
        for (const char* pszName : {c.pszIconName, "調査中です。中止して終了しますか？", "ボタン", "OK", "キャンセル"})
            EXPECT_TRUE(names.contains(QString::fromUtf8(pszName))) << pszName << " in " << names.join(u'|').toStdString();
    }
}

// Every error a run, a move or a save can meet has words of the program's
// own, each its own; one the table does not know keeps the system's text.
TEST(JapaneseErrorTexts, EveryExpectedErrorHasItsOwnWordsAndAnUnknownOneTheSystems)
{
    const int errors[] = {EACCES, EPERM,  ENOENT, ENOTDIR, EISDIR, ELOOP, ENAMETOOLONG, EROFS, ENOSPC,
                          EDQUOT, EIO,    EMFILE, ENFILE,  ENOMEM, EXDEV, EBUSY,        ETXTBSY, EEXIST,
                          ENOTEMPTY, ESTALE, ETIMEDOUT, ENODEV, EFBIG, EINVAL, kErrorChangedSinceListed};
    std::map<std::string, int> byText;
    for (int nError : errors) {
        const CString strText = JapaneseErrorText(nError);
        EXPECT_FALSE(strText.IsEmpty()) << nError;
        EXPECT_TRUE(byText.emplace(strText.str(), nError).second) << nError << " says what " << byText[strText.str()] << " says";
    }
    UseJapaneseErrorTexts();
    EXPECT_EQ(SystemErrorText(EROFS), CString("読み取り専用のファイルシステムです"));
    EXPECT_EQ(SystemErrorText(EHWPOISON), CString(std::strerror(EHWPOISON)));
}

// A file that cannot be read part-way is named, after the run, with the
// reason in Japanese.
TEST_F(WindowAccessTest, AReadErrorIsExplainedInJapanese)
{
    const QByteArray big(200'000, 'b');
    m_tree.Write(QStringLiteral("big1"), big);
    m_tree.Write(QStringLiteral("sub/big2"), big);
    int nReads = 0;
    {
        sys::CFaultScope fault([&](sys::Call call, const char*) { return call == sys::Call::Read && ++nReads == 3 ? EIO : 0; });
        SetFolder1(m_dlg, m_tree.Root());
        RunDetect(m_dlg);
    }
    ASSERT_EQ(m_dialogs.messages.size(), 1u);
    EXPECT_EQ(m_dialogs.messages[0].strCaption, QStringLiteral("調べられなかった項目"));
    EXPECT_TRUE(m_dialogs.messages[0].strText.contains(QStringLiteral("入出力エラーが発生しました")))
        << m_dialogs.messages[0].strText.toStdString();
}

// A name may really end in a space: it is searched as typed. Only a text
// that names nothing, and trimmed names a folder, is trimmed.
TEST_F(WindowAccessTest, AFolderWhoseNameEndsInASpaceIsSearchedAsTyped)
{
    m_tree.Write(QStringLiteral("sp /one"), "pair");
    m_tree.Write(QStringLiteral("sp /two"), "pair");
    m_tree.MakeFolder(QStringLiteral("sp"));
    const QString strSpaced = m_tree.PathOf(QStringLiteral("sp "));
    SetFolder1(m_dlg, strSpaced);
    RunDetect(m_dlg);
    EXPECT_EQ(Folder1().text(), strSpaced);
    EXPECT_EQ(LinesOf(ResultList()).size(), 1u);
    EXPECT_TRUE(m_dialogs.messages.empty());

    // Named nothing either way: left as typed, and said so.
    const QString strNowhere = m_tree.PathOf(QStringLiteral("nowhere "));
    SetFolder1(m_dlg, strNowhere);
    RunDetect(m_dlg);
    EXPECT_EQ(Folder1().text(), strNowhere);
    ASSERT_EQ(m_dialogs.messages.size(), 1u);
    EXPECT_EQ(m_dialogs.messages[0].strCaption, QStringLiteral("フォルダ１が存在しません"));
}

// A refused run leaves the results before it, and the label under the
// status still names the folders they come from, not the refused one.
TEST_F(WindowAccessTest, AfterARefusedRunTheResultsOnScreenSayWhichFoldersTheyCameFrom)
{
    EXPECT_TRUE(ResultFolders() == nullptr || !ResultFolders()->isVisible()) << "nothing to say before a run";
    DetectInTree();
    const std::vector<TaggedLine> lines = LinesOf(ResultList());
    ASSERT_NE(ResultFolders(), nullptr);
    EXPECT_TRUE(ResultFolders()->isVisible());
    EXPECT_TRUE(ResultFolders()->toolTip().contains(m_tree.Root()));

    const QString strMissing = m_tree.PathOf(QStringLiteral("missing"));
    Folder1().setText(strMissing);
    RunDetect(m_dlg);
    ASSERT_EQ(m_dialogs.messages.size(), 1u);
    EXPECT_EQ(LinesOf(ResultList()), lines);
    EXPECT_EQ(StatusText(m_dlg), kCompleted);
    EXPECT_TRUE(ResultFolders()->toolTip().endsWith(m_tree.Root())) << ResultFolders()->toolTip().toStdString();
    EXPECT_FALSE(ResultFolders()->toolTip().contains(strMissing));

    // Two folders: each named after its number.
    m_tree.Write(QStringLiteral("second/c.txt"), "same");
    SetFolder1(m_dlg, m_tree.PathOf(QStringLiteral("sub")));
    Control<QLineEdit>(m_dlg, MainWindowIds::kFolder2)->setText(m_tree.PathOf(QStringLiteral("second")));
    RunDetect(m_dlg);
    EXPECT_EQ(ResultFolders()->toolTip(), QStringLiteral("表示中の結果のフォルダ：\n１：%1\n２：%2")
                                              .arg(m_tree.PathOf(QStringLiteral("sub")), m_tree.PathOf(QStringLiteral("second"))));
}

// The save picker's date column shows whole dates.
TEST_F(WindowAccessTest, TheSavePickersDatesFitTheirColumn)
{
    m_tree.Write(QStringLiteral("results.txt"), "old");
    CQtUserDialogs dialogs;
    int nChecked = 0;
    CModalWatcher watcher([&](QWidget& picker) {
        auto& fileDialog = static_cast<QFileDialog&>(picker);
        fileDialog.setViewMode(QFileDialog::Detail);
        QTreeView* pView = nullptr;
        for (QTreeView* pTree : picker.findChildren<QTreeView*>())
            if (pTree->isVisible())
                pView = pTree;
        if (pView) {
            constexpr int kModifiedColumn = 3;
            EXPECT_TRUE(QTest::qWaitFor([&] { return pView->model()->rowCount(pView->rootIndex()) > 0; }, 5000));
            // Wide enough for each date with the view's own margins, and in
            // sight without scrolling.
            QHeaderView& header = *pView->header();
            const int nNeeded = static_cast<QAbstractItemView*>(pView)->sizeHintForColumn(kModifiedColumn);
            EXPECT_GE(header.sectionSize(kModifiedColumn), nNeeded);
            EXPECT_LE(header.sectionViewportPosition(kModifiedColumn) + header.sectionSize(kModifiedColumn),
                      pView->viewport()->width());
            nChecked = pView->model()->rowCount(pView->rootIndex());
        }
        picker.close();
    });
    dialogs.PickSaveFile(&m_dlg, QStringLiteral("結果を保存"), m_tree.PathOf(QStringLiteral("results.txt")),
                         QStringLiteral("テキスト (*.txt);;JSON (*.json)"));
    EXPECT_EQ(watcher.Seen(), 1);
    EXPECT_GT(nChecked, 0);
}

} // namespace
