// Started on a folder: the command line names folder 1 (and 2), which the
// window shows in its fields; nothing starts until Detect, and a path that
// is no folder is refused there as a typed one is.

#include "CFixtureTree.h"
#include "CNamedEvent.h"
#include "CPairwickDlg.h"
#include "CScriptedDialogs.h"
#include "ControlIds.h"
#include "StartFolders.h"
#include "WindowDriving.h"

#include <QLineEdit>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(StartFoldersTest, TheFirstTwoArgumentsThatAreNoOptionsAreTheFolders)
{
    // Each case gives the arguments after the program name and the two folders expected. A missing
    // folder comes back empty and a third one is ignored. "--unknown" is skipped as an option,
    // while a bare "--" ends the options, so "-dash-named" after it counts as folder 1.
    const struct
    {
        std::vector<std::string> arguments;
        const char* pszFolder1;
        const char* pszFolder2;
    } cases[] = {
        {{}, "", ""},
        {{"/srv/photos"}, "/srv/photos", ""},
        {{"/srv/photos", "/mnt/backup", "/third"}, "/srv/photos", "/mnt/backup"},
        {{"--unknown", "写真"}, "写真", ""},
        {{"--", "-dash-named", "x"}, "-dash-named", "x"},
    };
    for (const auto& test : cases) {
        std::vector<std::string> arguments{"pairwick"};
        arguments.insert(arguments.end(), test.arguments.begin(), test.arguments.end());
        // These pointers lead into the strings of arguments, so that vector must be complete
        // before they are taken and must not grow afterwards.
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        const auto [strFolder1, strFolder2] = StartFoldersOf(static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(strFolder1.str(), test.pszFolder1);
        EXPECT_EQ(strFolder2.str(), test.pszFolder2);
    }
}

class StartFolderWindowTest : public ::testing::Test
{
protected:
    StartFolderWindowTest() : m_event(kCancelEventName), m_dlg(m_event, m_dialogs) {}

    QString Field(int nId) { return Control<QLineEdit>(m_dlg, nId)->text(); }

    // Members are built in this order: the dialogs and the event must exist before the window that
    // is constructed with them, and they outlive it.
    CScriptedDialogs m_dialogs;
    CNamedEvent m_event;
    CPairwickDlg m_dlg;
    CFixtureTree m_tree;
};

TEST_F(StartFolderWindowTest, TheFoldersFillTheFieldsAndWaitForDetect)
{
    // Two equal files give a run something to list, so the empty result list below shows that none
    // took place.
    m_tree.Write(QStringLiteral("one/a.txt"), "same");
    m_tree.Write(QStringLiteral("one/b.txt"), "same");
    // Folder "two" is never created, yet its path must still appear in the field: filling checks
    // nothing.
    m_dlg.FillFolders(CString(m_tree.PathOf(QStringLiteral("one")).toStdString()),
                      CString(m_tree.PathOf(QStringLiteral("two")).toStdString()));
    m_dlg.show();
    EXPECT_EQ(Field(MainWindowIds::kFolder1), m_tree.PathOf(QStringLiteral("one")));
    EXPECT_EQ(Field(MainWindowIds::kFolder2), m_tree.PathOf(QStringLiteral("two")));
    EXPECT_FALSE(m_dlg.IsRunning());
    EXPECT_TRUE(LinesOf(*Control<QAbstractItemView>(m_dlg, MainWindowIds::kResultList)).empty());
}

TEST_F(StartFolderWindowTest, APathThatIsNoFolderIsRefusedByDetect)
{
    const QString strFile = m_tree.Write(QStringLiteral("a.txt"), "not a folder");
    m_dlg.FillFolders(CString(strFile.toStdString()), CString());
    m_dlg.show();
    EXPECT_EQ(Field(MainWindowIds::kFolder1), strFile);
    RunDetect(m_dlg);
    // Stops the test here if no message came, since the next line reads the first one.
    ASSERT_EQ(m_dialogs.messages.size(), 1u);
    EXPECT_EQ(m_dialogs.messages[0].strCaption, QStringLiteral("フォルダ１がフォルダではありません"));
}

} // namespace
