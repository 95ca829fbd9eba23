// The status moves through every long stretch of a run: read from the
// window while slowed runs go, never timed.

#include "CFixtureTree.h"
#include "CNamedEvent.h"
#include "CPairwickDlg.h"
#include "CScriptedDialogs.h"
#include "ControlIds.h"
#include "WindowDriving.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Every status text the window shows while it lives, each change once.
class CStatusLog
{
public:
    explicit CStatusLog(CPairwickDlg& dlg)
    {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this, &dlg] {
            const QString strStatus = StatusText(dlg);
            if (seen.isEmpty() || seen.back() != strStatus) {
                seen << strStatus;
                shownAtMs.push_back(m_clock.elapsed());
            }
        });
        m_clock.start();
        m_timer.start();
    }

    // The longest the status stood still between the first status that
    // matches and the first one after it that does not.
    qint64 LongestStillMs(const QRegularExpression& pattern) const
    {
        const qsizetype nFirst = seen.indexOf(pattern);
        qint64 nLongest = 0;
        for (qsizetype i = nFirst + 1; nFirst >= 0 && i < seen.size(); ++i) {
            nLongest = std::max(nLongest, shownAtMs[static_cast<size_t>(i)] - shownAtMs[static_cast<size_t>(i - 1)]);
            if (!pattern.match(seen[i]).hasMatch())
                break;
        }
        return nLongest;
    }

    // The numbers of every status that matches, in order.
    std::vector<std::vector<int>> Numbers(const QRegularExpression& pattern) const
    {
        std::vector<std::vector<int>> numbers;
        for (const QString& strStatus : seen) {
            const QRegularExpressionMatch match = pattern.match(strStatus);
            if (!match.hasMatch())
                continue;
            std::vector<int> values;
            for (int i = 1; i <= match.lastCapturedIndex(); ++i)
                values.push_back(match.captured(i).toInt());
            numbers.push_back(values);
        }
        return numbers;
    }
    std::string Dump() const { return seen.join(QLatin1Char('|')).toStdString(); }
    // Forgets the status the window had when the log began.
    void DropFirst()
    {
        if (seen.isEmpty())
            return;
        seen.removeFirst();
        shownAtMs.erase(shownAtMs.begin());
    }

    QStringList seen;
    std::vector<qint64> shownAtMs; // when each of seen was first seen

private:
    QElapsedTimer m_clock;
    QTimer m_timer;
};

class ProgressTest : public ::testing::Test
{
protected:
    ProgressTest() : m_event(kCancelEventName), m_dlg(m_event, m_dialogs)
    {
        SetFolder1(m_dlg, m_tree.Root());
        m_dlg.show();
    }

    CScriptedDialogs m_dialogs;
    CNamedEvent m_event;
    CPairwickDlg m_dlg;
    CFixtureTree m_tree;
};

// A new run never looks finished: as soon as it starts, the status counts
// the files found, and the count only grows until grouping begins.
TEST_F(ProgressTest, TheWalkCountsTheFilesFoundFromItsStart)
{
    for (int nFile = 0; nFile < 60; ++nFile)
        m_tree.Write(QStringLiteral("f%1").arg(nFile), QByteArray::number(nFile));
    // One folder, walked by the run's thread alone: the slowed calls below
    // hold the hook's lock while they sleep, and a second thread listing
    // ahead would keep the walking thread waiting on it for the whole walk.
    SetFolder1(m_dlg, m_tree.Root(), false);
    RunDetect(m_dlg);
    ASSERT_EQ(StatusText(m_dlg), QStringLiteral("調査完了"));

    CStatusLog log(m_dlg);
    {
        // About 2.5 s of walk, five times the status's interval: room for
        // a slow build and a busy machine.
        CSlowCalls slow(sys::Call::Stat, std::chrono::milliseconds(40));
        RunDetect(m_dlg);
    }
    EXPECT_EQ(StatusText(m_dlg), QStringLiteral("調査完了"));

    static const QRegularExpression kSearching(QStringLiteral("^検索中 (\\d+) ファイル$"));
    ASSERT_GE(log.seen.size(), 2) << log.Dump();
    EXPECT_TRUE(kSearching.match(log.seen[1]).hasMatch()) << "right after the last run's end: " << log.Dump();
    const std::vector<std::vector<int>> counts = log.Numbers(kSearching);
    ASSERT_GE(counts.size(), 3u) << log.Dump();
    for (size_t i = 1; i < counts.size(); ++i)
        EXPECT_GT(counts[i][0], counts[i - 1][0]) << log.Dump();
    EXPECT_LE(counts.back()[0], 60);
    const qsizetype nLastWalk = log.seen.lastIndexOf(kSearching);
    const qsizetype nFirstGrouping = log.seen.indexOf(QRegularExpression(QStringLiteral("^調査 残り")));
    if (nFirstGrouping >= 0) {
        EXPECT_LT(nLastWalk, nFirstGrouping) << log.Dump();
    }
}

// Many small files of one size, each opened slowly: while their blocks are
// read, before any verdict, the status says how far the reading has come;
// it never stands still for long (the bound is generous: the benchmark
// measures the real interval), the count never goes up and the share never
// goes back.
TEST_F(ProgressTest, TheStatusMovesWhileAOneSizeClassIsRead)
{
    constexpr int kFiles = 1000;
    for (int nFile = 0; nFile < kFiles; ++nFile) {
        QByteArray bytes(4096, 'x');
        bytes.replace(0, 8, QByteArray::number(nFile % 4 == 3 ? nFile - 1 : nFile).rightJustified(8, '0'));
        m_tree.Write(QStringLiteral("d%1/f%2").arg(nFile % 5).arg(nFile), bytes);
    }

    CStatusLog log(m_dlg);
    {
        // About 3 s of opening: a dozen steps of the status. Files are
        // opened a batch at a time, so the status moves by a batch at most.
        CSlowCalls slow(sys::Call::Open, std::chrono::milliseconds(3));
        RunDetect(m_dlg);
    }
    EXPECT_EQ(StatusText(m_dlg), QStringLiteral("調査完了"));
    EXPECT_TRUE(m_dialogs.messages.empty());
    EXPECT_EQ(LinesOf(*Control<QAbstractItemView>(m_dlg, MainWindowIds::kResultList)).size(), size_t{kFiles / 4});

    // The status a fresh window starts with counts nothing.
    log.DropFirst();
    static const QRegularExpression kRemaining(QStringLiteral("^調査 残り (\\d+) ファイル(?:（(\\d+)%）)?$"));
    const std::vector<std::vector<int>> shown = log.Numbers(kRemaining);
    ASSERT_GE(shown.size(), 6u) << log.Dump();
    EXPECT_EQ(shown.front()[0], kFiles) << log.Dump();
    for (size_t i = 1; i < shown.size(); ++i) {
        EXPECT_LE(shown[i][0], shown[i - 1][0]) << log.Dump();
        if (shown[i][0] == shown[i - 1][0] && shown[i - 1].size() == 2 && shown[i].size() == 2) {
            EXPECT_GT(shown[i][1], shown[i - 1][1]) << log.Dump();
        }
    }
    EXPECT_EQ(log.seen.back(), QStringLiteral("調査完了")) << log.Dump();
    EXPECT_LT(log.LongestStillMs(kRemaining), 1500) << log.Dump();
}

// Few large files of one size: the count cannot move until a comparison
// ends, so the status says how far the reading has come, and neither the
// count nor the share ever goes back.
TEST_F(ProgressTest, ALongComparisonShowsHowFarItHasCome)
{
    constexpr uint64_t kSize = 8 * 1024 * 1024;
    m_tree.WriteSparse(QStringLiteral("a.img"), kSize);
    m_tree.WriteSparse(QStringLiteral("sub/a-copy.img"), kSize);
    m_tree.WriteSparse(QStringLiteral("b.img"), kSize);
    m_tree.WriteSparse(QStringLiteral("sub/b-copy.img"), kSize);

    CStatusLog log(m_dlg);
    {
        CSlowCalls slow(sys::Call::Read, std::chrono::milliseconds(20));
        RunDetect(m_dlg);
    }
    EXPECT_EQ(StatusText(m_dlg), QStringLiteral("調査完了"));
    EXPECT_TRUE(m_dialogs.messages.empty());

    static const QRegularExpression kShare(QStringLiteral("^調査 残り (\\d+) ファイル（(\\d+)%）$"));
    const std::vector<std::vector<int>> shares = log.Numbers(kShare);
    ASSERT_GE(shares.size(), 2u) << log.Dump();
    for (size_t i = 1; i < shares.size(); ++i) {
        EXPECT_LE(shares[i][0], shares[i - 1][0]) << log.Dump();
        EXPECT_GE(shares[i][1], shares[i - 1][1]) << log.Dump();
    }
    EXPECT_GT(shares.back()[1], shares.front()[1]) << log.Dump();
    EXPECT_LT(shares.back()[1], 100);
}

} // namespace
