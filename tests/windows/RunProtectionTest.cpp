#include "CFixtureTree.h"
#include "CNamedEvent.h"
#include "CPairwickDlg.h"
#include "CScriptedDialogs.h"
#include "ControlIds.h"
#include "WindowDriving.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QThread>
#include <QTimer>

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

    Click(m_dlg, MainWindowIds::kDetect);

    ASSERT_TRUE(close.HasFired());
    EXPECT_TRUE(bStillShownWhenAsked);
    EXPECT_FALSE(m_dlg.IsRunning());
    EXPECT_FALSE(m_dlg.isVisible());
    EXPECT_EQ(m_dlg.result(), QDialog::Rejected);
    EXPECT_TRUE(m_dialogs.messages.empty());
    // The stop was this window's own: other instances' runs go on.
    EXPECT_FALSE(m_event.IsRaised());
}

TEST_F(RunProtectionTest, DetectDuringARunIsShownDisabledAndRefused)
{
    QPushButton& detect = *Control<QPushButton>(m_dlg, MainWindowIds::kDetect);
    QLineEdit& folder = *Control<QLineEdit>(m_dlg, MainWindowIds::kFolder1);
    bool bEnabledDuringRun = true;
    CWhen detectAgain([&] { return m_dlg.IsRunning(); },
                      [&] {
                          bEnabledDuringRun = detect.isEnabled();
                          // A second run would complain about the empty field.
                          folder.clear();
                          Click(m_dlg, MainWindowIds::kDetect);
                          QTest::mouseClick(&detect, Qt::LeftButton);
                          folder.setFocus();
                          QTest::keyClick(&folder, Qt::Key_Return);
                      });

    Click(m_dlg, MainWindowIds::kDetect);

    ASSERT_TRUE(detectAgain.HasFired());
    EXPECT_FALSE(bEnabledDuringRun);
    EXPECT_TRUE(detect.isEnabled());
    EXPECT_TRUE(m_dialogs.messages.empty());
    EXPECT_EQ(StatusText(m_dlg), QStringLiteral("調査完了"));
    EXPECT_EQ(LinesOf(*Control<QListView>(m_dlg, MainWindowIds::kResultList)).size(), 300u);
}

// One size class that takes long to read (the window's turns are made
// slow): pairs whose first blocks differ, so verdicts settle a pair at a
// time after the first pass. The countdown moves while the class is read,
// and never goes up.
TEST(RunCountdown, MovesWhileOneLargeSizeClassIsRead)
{
    CFixtureTree tree;
    constexpr int kPairs = 40;
    for (int i = 0; i < kPairs; ++i) {
        QByteArray contents(20000, 'x');
        contents.replace(0, 8, QByteArray::number(i).rightJustified(8, '0'));
        tree.Write(QStringLiteral("a%1").arg(i), contents);
        tree.Write(QStringLiteral("b%1").arg(i), contents);
    }
    CScriptedDialogs dialogs;
    CNamedEvent event(kCancelEventName);
    CPairwickDlg dlg(event, dialogs);
    SetFolder1(dlg, tree.Root());
    dlg.show();

    QStringList seen;
    QTimer slowTurns;
    slowTurns.setInterval(0);
    QObject::connect(&slowTurns, &QTimer::timeout, [&] {
        if (!dlg.IsRunning())
            return;
        if (seen.isEmpty() || seen.back() != StatusText(dlg))
            seen << StatusText(dlg);
        QThread::msleep(10);
    });
    slowTurns.start();
    Click(dlg, MainWindowIds::kDetect);
    slowTurns.stop();

    EXPECT_EQ(StatusText(dlg), QStringLiteral("調査完了"));
    // Before grouping, the label still shows what a fresh window shows.
    const qsizetype nFirst = seen.indexOf(QStringLiteral("調査 残り %1 ファイル").arg(2 * kPairs));
    ASSERT_GE(nFirst, 0) << seen.join(QLatin1Char('|')).toStdString();
    int nLast = 2 * kPairs;
    int nCounts = 0;
    static const QRegularExpression kRemaining(QStringLiteral("^調査 残り (\\d+) ファイル$"));
    for (const QString& strStatus : seen.mid(nFirst)) {
        const QRegularExpressionMatch match = kRemaining.match(strStatus);
        if (!match.hasMatch())
            continue;
        const int nCount = match.captured(1).toInt();
        EXPECT_LE(nCount, nLast) << strStatus.toStdString();
        nLast = nCount;
        ++nCounts;
    }
    EXPECT_GE(nCounts, 4) << seen.join(QLatin1Char('|')).toStdString();
}

} // namespace
