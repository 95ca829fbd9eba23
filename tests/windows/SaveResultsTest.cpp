/*
 * Drives the main window through saving its results, with the shortcut and with the result list's
 * context menu. The fixture lays out a small tree holding one pair of equal files, and scripted
 * dialogs stand in for the picker and the message boxes. A test sets the path to be picked,
 * triggers the save, then checks both what the dialogs recorded and what lies in the temporary
 * output folder. Detection has to run first, or there are no results to write.
 */
#include "CFixtureTree.h"
#include "CNamedEvent.h"
#include "CPairwickDlg.h"
#include "CScriptedDialogs.h"
#include "ControlIds.h"
#include "WindowDriving.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QString kCaption = QStringLiteral("結果を保存");

// A file that cannot be opened yields a marker instead of empty bytes, so a failed comparison
// tells a missing file from an empty one.
QByteArray ReadWhole(const QString& strPath)
{
    QFile file(strPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

class SaveResultsTest : public ::testing::Test
{
protected:
    SaveResultsTest() : m_event(kCancelEventName), m_dlg(m_event, m_dialogs)
    {
        // The two 12-byte files form the one group; c.txt holds 7 other bytes and must stay out of
        // what is saved.
        m_tree.Write(QStringLiteral("a.txt"), "twelve bytes");
        m_tree.Write(QStringLiteral("x/b.txt"), "twelve bytes");
        m_tree.Write(QStringLiteral("c.txt"), "no copy");
        SetFolder1(m_dlg, m_tree.Root());
        m_dlg.show();
        // Shortcuts work in the active window only.
        m_dlg.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&m_dlg));
    }

    void PressCtrlS() { QTest::keyClick(&m_dlg, Qt::Key_S, Qt::ControlModifier); }

    // The entry of the result list's context menu.
    QAction* SaveEntry()
    {
        auto* pMenu = Control<QAbstractItemView>(m_dlg, MainWindowIds::kResultList)->findChild<QMenu*>();
        if (!pMenu)
            return nullptr;
        for (QAction* pAction : pMenu->actions())
            if (pAction->text() == QStringLiteral("結果を保存..."))
                return pAction;
        return nullptr;
    }

    // The window is built from the dialogs and the event, and members are built in declaration
    // order, so both must stay above it.
    CScriptedDialogs m_dialogs;
    CNamedEvent m_event;
    CPairwickDlg m_dlg;
    CFixtureTree m_tree;
    QTemporaryDir m_out;
};

TEST_F(SaveResultsTest, CtrlSAndTheContextMenuSaveTextOrJsonByTheExtension)
{
    RunDetect(m_dlg);
    const QString strText = m_out.filePath(QStringLiteral("results.txt"));
    m_dialogs.strPickedSaveFile = strText;
    PressCtrlS();
    // One path per line, with an empty line closing the group.
    EXPECT_EQ(ReadWhole(strText), (m_tree.PathOf(QStringLiteral("a.txt")) + u'\n' + m_tree.PathOf(QStringLiteral("x/b.txt"))
                                   + QStringLiteral("\n\n")).toUtf8());
    EXPECT_EQ(m_dialogs.saveFilters, QStringList{QStringLiteral("テキスト (*.txt);;JSON (*.json)")});

    const QString strJson = m_out.filePath(QStringLiteral("results.json"));
    m_dialogs.strPickedSaveFile = strJson;
    ASSERT_NE(SaveEntry(), nullptr);
    SaveEntry()->trigger();
    // Missing or malformed JSON parses to an empty object, so the size check below stops the test
    // before groups[0] is touched.
    const QJsonObject document = QJsonDocument::fromJson(ReadWhole(strJson)).object();
    const QJsonArray groups = document.value(QStringLiteral("groups")).toArray();
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups[0].toObject().value(QStringLiteral("size")).toInt(), 12);
    EXPECT_EQ(groups[0].toObject().value(QStringLiteral("members")).toArray().size(), 2);
    EXPECT_TRUE(m_dialogs.messages.empty());
    // Hidden entries count too, so a temporary file left beside the two results would show up
    // here.
    EXPECT_EQ(QDir(m_out.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

TEST_F(SaveResultsTest, BeforeARunThereIsNothingToSaveAndCancelWritesNothing)
{
    m_dialogs.strPickedSaveFile = m_out.filePath(QStringLiteral("results.txt"));
    PressCtrlS();
    ASSERT_EQ(m_dialogs.messages.size(), 1u);
    EXPECT_EQ(m_dialogs.messages[0].strText, QStringLiteral("保存する結果がありません。\n先に検出してください。"));
    EXPECT_EQ(m_dialogs.messages[0].strCaption, kCaption);
    // No filter recorded means the picker was not even opened.
    EXPECT_TRUE(m_dialogs.saveFilters.isEmpty());

    RunDetect(m_dlg);
    m_dialogs.strPickedSaveFile.clear();
    PressCtrlS();
    EXPECT_EQ(m_dialogs.saveFilters.size(), 1);
    EXPECT_TRUE(QDir(m_out.path()).isEmpty());
}

TEST_F(SaveResultsTest, AFailedWriteIsNamedAndKeepsTheOldFile)
{
    RunDetect(m_dlg);
    const QString strTarget = m_out.filePath(QStringLiteral("results.txt"));
    // A folder takes the target's name, so the write fails whatever rights the test runs with.
    ASSERT_TRUE(QDir(m_out.path()).mkpath(QStringLiteral("results.txt/inside")));
    m_dialogs.strPickedSaveFile = strTarget;
    PressCtrlS();

    ASSERT_EQ(m_dialogs.messages.size(), 1u);
    EXPECT_EQ(m_dialogs.messages[0].strText, QStringLiteral("結果を保存できませんでした。\n%1\n\n%2")
                                                 .arg(strTarget, QStringLiteral("フォルダです")));
    EXPECT_EQ(m_dialogs.messages[0].strCaption, kCaption);
    EXPECT_EQ(m_dialogs.messages[0].icon, MessageIcon::Warning);
    EXPECT_EQ(QDir(m_out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("results.txt")});
}

} // namespace
