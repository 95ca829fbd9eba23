// The keyboard alone reaches everything; the folder field takes paths as
// people paste them; the folder picker only picks.

#include "CDupDetailDlg.h"
#include "CFixtureTree.h"
#include "CNamedEvent.h"
#include "CPairwickDlg.h"
#include "CQtUserDialogs.h"
#include "CScriptedDialogs.h"
#include "CUrlRecorder.h"
#include "ControlIds.h"
#include "WindowDriving.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QSettings>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

const QString kCompleted = QStringLiteral("調査完了");

class KeyboardTest : public ::testing::Test
{
protected:
    KeyboardTest() : m_event(kCancelEventName), m_dlg(m_event, m_dialogs)
    {
        m_tree.Write(QStringLiteral("a.txt"), "same");
        m_tree.Write(QStringLiteral("sub/b.txt"), "same");
        m_dlg.show();
        QApplication::setActiveWindow(&m_dlg);
    }

    QAbstractItemView& ResultList() { return *Control<QAbstractItemView>(m_dlg, MainWindowIds::kResultList); }
    QLineEdit& Folder1() { return *Control<QLineEdit>(m_dlg, MainWindowIds::kFolder1); }

    CScriptedDialogs m_dialogs;
    CNamedEvent m_event;
    CPairwickDlg m_dlg;
    CFixtureTree m_tree;
};

TEST_F(KeyboardTest, FocusStartsInTheFolderFieldAndTheFieldsAndListsHaveNames)
{
    EXPECT_TRUE(QTest::qWaitFor([&] { return Folder1().hasFocus(); }));
    EXPECT_EQ(Folder1().accessibleName(), QStringLiteral("フォルダ１のパス"));
    EXPECT_EQ(ResultList().accessibleName(), QStringLiteral("検索結果"));
}

// Enter in the folder field runs Detect; Enter on a group line opens its
// detail window (and runs nothing), where Enter opens the selected file.
TEST_F(KeyboardTest, EnterRunsDetectFromTheFieldOpensAGroupFromTheListAndAFileFromTheDetail)
{
    SetFolder1(m_dlg, m_tree.Root());
    Folder1().setFocus();
    QTest::keyClick(&Folder1(), Qt::Key_Return);
    ASSERT_TRUE(WaitForRunEnd(m_dlg));
    ASSERT_EQ(LinesOf(ResultList()).size(), 1u);

    CUrlRecorder urls;
    bool bListHadFocus = false;
    QString strListName;
    CDetailWatcher watcher([&](CDupDetailDlg& detail) {
        QListView& list = *Control<QListView>(detail, DetailWindowIds::kFileList);
        bListHadFocus = QTest::qWaitFor([&] { return list.hasFocus(); });
        strListName = list.accessibleName();
        // The line with the focus frame, the first, is the one Enter opens.
        QTest::keyClick(&list, Qt::Key_Return);
        // Enter stayed with the list: the window is still open.
        EXPECT_TRUE(detail.isVisible());
    });
    ResultList().setFocus();
    QTest::keyClick(&ResultList(), Qt::Key_Return);

    ASSERT_EQ(watcher.seen.size(), 1u);
    EXPECT_FALSE(m_dlg.IsRunning()) << "Enter on the list ran Detect";
    EXPECT_TRUE(bListHadFocus);
    EXPECT_EQ(strListName, QStringLiteral("重複ファイル"));
    ASSERT_EQ(urls.opened.size(), 1u);
    EXPECT_EQ(urls.opened[0].toString(), QUrl::fromLocalFile(m_tree.PathOf(QStringLiteral("a.txt"))).toString());
}

// What the run searches is what the field shows once Detect has read it.
TEST_F(KeyboardTest, TheFolderFieldTakesHomeURLsAndPastedWhiteSpace)
{
    const QString strRoot = m_tree.Root();
    const QString strHome = QDir::homePath();
    const struct
    {
        QString strTyped;
        QString strShown;
    } cases[] = {
        {strRoot + QStringLiteral(" \n"), strRoot},
        {QStringLiteral("\t ") + strRoot, strRoot},
        {QUrl::fromLocalFile(strRoot).toString(), strRoot},
        {QStringLiteral("~"), strHome},
        {QStringLiteral("~/"), strHome + QLatin1Char('/')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.strTyped.toStdString());
        m_dialogs.messages.clear();
        Folder1().setText(c.strTyped);
        // Not the tree: the home folder is only checked for being one.
        m_dlg.SetRunProcedure([](IRunHost& host, CCancelSignal&, const RunRequest& request, CRunState&) {
            return ValidateFolder(host, request.strFolder1) ? RunOutcome::Completed : RunOutcome::Refused;
        });
        RunDetect(m_dlg);
        EXPECT_EQ(Folder1().text(), c.strShown);
        EXPECT_TRUE(m_dialogs.messages.empty());
    }

    m_dlg.SetRunProcedure(RunDetection);
    SetFolder1(m_dlg, QUrl::fromLocalFile(strRoot).toString() + QLatin1Char('\n'));
    RunDetect(m_dlg);
    EXPECT_EQ(StatusText(m_dlg), kCompleted);
    EXPECT_EQ(LinesOf(ResultList()).size(), 1u);
}

// The toolkit's picker, as the program shows it: new folder, rename and
// delete, by menu, button or key, change nothing; no history is written.
TEST(FolderPicker, OnlyPicksAndKeepsNoSettings)
{
    CFixtureTree tree;
    tree.Write(QStringLiteral("keep me/inside.txt"), "still here");
    const auto entries = [&] { return QDir(tree.Root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot); };
    const QStringList before = entries();
    CQtUserDialogs dialogs;
    bool bSeen = false;
    QStringList questions;
    QStringList offered;
    CModalWatcher watcher([&](QWidget& modal) {
        auto* pPicker = qobject_cast<QFileDialog*>(&modal);
        if (!pPicker) {
            // "Delete this folder?": answered no.
            questions << modal.windowTitle();
            modal.close();
            return;
        }
        if (bSeen)
            return;
        bSeen = true;
        // Select the folder in the list, then everything a user might try.
        for (QAbstractItemView* pView : pPicker->findChildren<QAbstractItemView*>()) {
            if (!pView->isVisible() || !pView->model())
                continue;
            const QModelIndexList found = pView->model()->match(pView->model()->index(0, 0, pView->rootIndex()),
                                                                Qt::DisplayRole, QStringLiteral("keep me"));
            if (found.isEmpty())
                continue;
            pView->setFocus();
            pView->setCurrentIndex(found.first());
            QTest::keyClick(pView, Qt::Key_Delete);
        }
        for (QAction* pAction : pPicker->findChildren<QAction*>()) {
            const QString strName = pAction->objectName();
            if (!strName.contains(QStringLiteral("new_folder")) && !strName.contains(QStringLiteral("delete")))
                continue;
            if (pAction->isEnabled() || pAction->isVisible())
                offered << strName;
            pAction->trigger();
        }
        if (auto* pButton = pPicker->findChild<QAbstractButton*>(QStringLiteral("newFolderButton"))) {
            if (pButton->isVisible())
                offered << pButton->objectName();
            pButton->click();
        }
        pPicker->reject();
    });
    EXPECT_TRUE(dialogs.PickFolder(nullptr, QStringLiteral("フォルダを選択して下さい"), tree.Root()).isEmpty());

    ASSERT_TRUE(bSeen);
    EXPECT_TRUE(offered.isEmpty()) << offered.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(questions.isEmpty()) << questions.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(entries(), before);
    EXPECT_TRUE(QFile::exists(tree.PathOf(QStringLiteral("keep me/inside.txt"))));

    QSettings settings(QSettings::UserScope, QStringLiteral("QtProject"));
    EXPECT_FALSE(settings.isWritable());
    EXPECT_FALSE(QFile::exists(settings.fileName())) << settings.fileName().toStdString();
}

} // namespace
