#include "CFixtureTree.h"
#include "CNamedEvent.h"
#include "CPairwickDlg.h"
#include "CScriptedDialogs.h"
#include "WindowDriving.h"

#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

class RunProtectionTest : public ::testing::Test
{
protected:
    RunProtectionTest() : m_event(kCancelEventName), m_dlg(m_event, m_dialogs)
    {
        m_tree.WritePairs(300, QStringLiteral("many"));
        SetFolder1(m_dlg, m_tree.Root());
        m_dlg.show();
    }

    CScriptedDialogs m_dialogs;
    CNamedEvent m_event;
    CPairwickDlg m_dlg;
    CFixtureTree m_tree;
};

TEST_F(RunProtectionTest, ClosingDuringARunStopsItQuietlyAndClosesOnceItHasUnwound)
{
    bool bStillShownWhenAsked = false;
    CWhen close([&] { return m_dlg.IsRunning(); },
                [&] {
                    m_dlg.close();
                    bStillShownWhenAsked = m_dlg.isVisible();
                });

    Click(m_dlg, 1);

    ASSERT_TRUE(close.HasFired());
    EXPECT_TRUE(bStillShownWhenAsked);
    EXPECT_FALSE(m_dlg.IsRunning());
    EXPECT_FALSE(m_dlg.isVisible());
    EXPECT_EQ(m_dlg.result(), QDialog::Rejected);
    EXPECT_TRUE(m_dialogs.messages.empty());
    // The stop was this window's own: other instances' runs go on.
    EXPECT_FALSE(m_event.IsRaised());
}

TEST_F(RunProtectionTest, DetectDuringARunIsRefused)
{
    CWhen detectAgain([&] { return m_dlg.IsRunning(); },
                      [&] {
                          // A second run would complain about the empty field.
                          Control<QLineEdit>(m_dlg, 1000)->clear();
                          Click(m_dlg, 1);
                      });

    Click(m_dlg, 1);

    ASSERT_TRUE(detectAgain.HasFired());
    EXPECT_TRUE(m_dialogs.messages.empty());
    EXPECT_EQ(StatusText(m_dlg), QStringLiteral("調査完了"));
    EXPECT_EQ(LinesOf(*Control<QListView>(m_dlg, 1002)).size(), 300u);
}

} // namespace
