// Times the main window running a whole detection on a tree, driven the way a
// user drives it: the folder typed into its field, "include subfolders"
// ticked, Detect clicked. Measures the wall time from the click to the final
// status, how long the window went without an event-loop turn or a repaint
// while the run went, how long the status stood still while files were
// compared, and the memory the process held. Prints one line of
// key=value figures for bench/run.sh:
//
//   pairwick-bench-window [--expect-groups N] [--status-log] FOLDER
//
// --status-log writes every status the window showed, with the time it
// was first seen, to standard error.
//
// Exit status: 0 the run completed and the list holds one line per group
// (and N groups, when given); 1 anything else.

#include "CDialogBuilder.h"
#include "CNamedEvent.h"
#include "CPairwickDlg.h"
#include "ControlIds.h"
#include "IUserDialogs.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QAbstractItemView>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace {

constexpr const char* kCompleted = "調査完了";
// The grouping phase's countdown, with or without its share.
constexpr const char* kGroupingPrefix = "調査 残り";
constexpr int kTickMs = 16;
constexpr int kRunTimeoutMs = 30 * 60 * 1000;

struct Options
{
    QString strFolder;
    std::optional<int> nExpectedGroups;
    bool bStatusLog = false;
};

std::optional<Options> ParseArguments(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--expect-groups") == 0 && i + 1 < argc)
            options.nExpectedGroups = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--status-log") == 0)
            options.bStatusLog = true;
        else if (argv[i][0] != '-' && options.strFolder.isEmpty())
            options.strFolder = QString::fromLocal8Bit(argv[i]);
        else
            return std::nullopt;
    }
    if (options.strFolder.isEmpty())
        return std::nullopt;
    return options;
}

// Boxes are answered at once and remembered: a benchmark run must never
// wait on one, and any box at all means the run did not go as planned.
class CSilentDialogs : public IUserDialogs
{
public:
    void ShowMessage(QWidget*, const QString& strText, const QString& strCaption, MessageIcon) override
    {
        m_strFirstMessage = m_strFirstMessage.value_or(strCaption + QStringLiteral(": ") + strText);
    }
    bool AskOkCancel(QWidget*, const QString&, const QString&, MessageIcon) override { return false; }
    QString PickFolder(QWidget*, const QString&, const QString&) override { return {}; }
    QString PickSaveFile(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    void OpenWithDesktop(QWidget*, const QUrl&, const QString&, const QString&) override {}

    const std::optional<QString>& FirstMessage() const { return m_strFirstMessage; }

private:
    std::optional<QString> m_strFirstMessage;
};

long StatusFieldKiB(const char* pszField)
{
    std::ifstream status("/proc/self/status");
    const size_t nFieldLength = std::strlen(pszField);
    std::string strLine;
    while (std::getline(status, strLine))
        if (strLine.compare(0, nFieldLength, pszField) == 0)
            return std::stol(strLine.substr(nFieldLength));
    return -1;
}

// The longest stretch between two consecutive events of one kind, and how
// many there were, counted only while armed.
class CGapMeter
{
public:
    void Arm(qint64 nNowNs)
    {
        m_nLastNs = nNowNs;
        m_bArmed = true;
    }
    void Disarm() { m_bArmed = false; }
    void Note(qint64 nNowNs)
    {
        if (!m_bArmed)
            return;
        m_nMaxGapNs = std::max(m_nMaxGapNs, nNowNs - m_nLastNs);
        m_nLastNs = nNowNs;
        ++m_nCount;
    }
    double MaxGapMs() const { return static_cast<double>(m_nMaxGapNs) / 1e6; }
    long Count() const { return m_nCount; }

private:
    bool m_bArmed = false;
    qint64 m_nLastNs = 0;
    qint64 m_nMaxGapNs = 0;
    long m_nCount = 0;
};

// Watches a window while a run goes: a timer that ticks every frame when the
// event loop turns (a late tick is a frame the user did not get), the paint
// events of the window and its children, and when the status first changes
// (the walk has ended and the grouping phase's countdown begins), and every
// change of the status from then to the final one.
class CRunWatch : public QObject
{
public:
    CRunWatch(QWidget& window, const QLabel& status, bool bStatusLog)
        : m_window(window), m_status(status), m_bStatusLog(bStatusLog)
    {
        m_ticker.setTimerType(Qt::PreciseTimer);
        m_ticker.setInterval(kTickMs);
        connect(&m_ticker, &QTimer::timeout, this, &CRunWatch::OnTick);
        qApp->installEventFilter(this);
    }
    ~CRunWatch() override { qApp->removeEventFilter(this); }

    void Start()
    {
        m_strInitialStatus = m_status.text();
        m_clock.start();
        m_ticks.Arm(0);
        m_paints.Arm(0);
        m_ticker.start();
    }
    void Stop()
    {
        m_ticker.stop();
        NoteStatus();
        m_ticks.Note(m_clock.nsecsElapsed());
        m_ticks.Disarm();
        m_paints.Disarm();
    }
    double ElapsedMs() const { return static_cast<double>(m_clock.nsecsElapsed()) / 1e6; }
    const CGapMeter& Ticks() const { return m_ticks; }
    const CGapMeter& Paints() const { return m_paints; }
    std::optional<double> StatusChangedMs() const { return m_statusChangedMs; }
    // Changes of the status from the grouping phase's first to the final one.
    const CGapMeter& GroupingStatuses() const { return m_groupingStatuses; }
    double GroupingMs() const { return static_cast<double>(m_nGroupingEndNs - m_nGroupingStartNs) / 1e6; }

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override
    {
        if (pEvent->type() == QEvent::Paint && pWatched->isWidgetType()
            && static_cast<QWidget*>(pWatched)->window() == &m_window)
            m_paints.Note(m_clock.nsecsElapsed());
        return false;
    }

private:
    void OnTick()
    {
        m_ticks.Note(m_clock.nsecsElapsed());
        if (!m_statusChangedMs && m_status.text() != m_strInitialStatus)
            m_statusChangedMs = ElapsedMs();
        NoteStatus();
    }

    // Seen at each tick: a change shows on screen at the next frame at the
    // earliest, so the frame is the measure's grain.
    void NoteStatus()
    {
        const QString strStatus = m_status.text();
        if (strStatus == m_strLastStatus)
            return;
        m_strLastStatus = strStatus;
        const qint64 nNowNs = m_clock.nsecsElapsed();
        if (m_bStatusLog)
            std::fprintf(stderr, "status %.1f ms: %s\n", static_cast<double>(nNowNs) / 1e6, qPrintable(strStatus));
        if (!m_bGroupingSeen && strStatus.startsWith(QString::fromUtf8(kGroupingPrefix))) {
            m_bGroupingSeen = true;
            m_nGroupingStartNs = m_nGroupingEndNs = nNowNs;
            m_groupingStatuses.Arm(nNowNs);
            return;
        }
        m_groupingStatuses.Note(nNowNs);
        if (m_bGroupingSeen && strStatus == QString::fromUtf8(kCompleted)) {
            m_nGroupingEndNs = nNowNs;
            m_groupingStatuses.Disarm();
        }
    }

    QWidget& m_window;
    const QLabel& m_status;
    QTimer m_ticker;
    QElapsedTimer m_clock;
    CGapMeter m_ticks;
    CGapMeter m_paints;
    QString m_strInitialStatus;
    std::optional<double> m_statusChangedMs;
    QString m_strLastStatus;
    bool m_bStatusLog;
    bool m_bGroupingSeen = false;
    qint64 m_nGroupingStartNs = 0;
    qint64 m_nGroupingEndNs = 0;
    CGapMeter m_groupingStatuses;
};

template <typename Widget>
Widget& Control(QWidget& window, int nId)
{
    Widget* pControl = window.findChild<Widget*>(ControlObjectName(nId));
    if (!pControl) {
        std::fprintf(stderr, "pairwick-bench-window: the window has no control %d\n", nId);
        std::exit(1);
    }
    return *pControl;
}

// The cancel event and the instance registry go to a folder of this
// process's own, so a window shown here never stops, or is found by, a
// pairwick the user is running.
std::optional<std::string> UsePrivateRuntimeFolder()
{
    std::string strFolder = (std::filesystem::temp_directory_path() / "pairwick-bench-window-XXXXXX").string();
    if (!mkdtemp(strFolder.data()))
        return std::nullopt;
    setenv("XDG_RUNTIME_DIR", strFolder.c_str(), 1);
    return strFolder;
}

int RunBenchmark(const Options& options)
{
    CSilentDialogs dialogs;
    CNamedEvent cancelEvent(kCancelEventName);
    CPairwickDlg dlg(cancelEvent, dialogs);
    dlg.show();
    if (!QTest::qWaitForWindowExposed(&dlg)) {
        std::fprintf(stderr, "pairwick-bench-window: the window was never shown\n");
        return 1;
    }

    QLineEdit& folder = Control<QLineEdit>(dlg, MainWindowIds::kFolder1);
    folder.setFocus();
    QTest::keyClicks(&folder, options.strFolder);
    QCheckBox& includeSubfolders = Control<QCheckBox>(dlg, MainWindowIds::kIncludeSubfolders);
    if (!includeSubfolders.isChecked())
        QTest::mouseClick(&includeSubfolders, Qt::LeftButton);
    QAbstractItemView& resultList = Control<QAbstractItemView>(dlg, MainWindowIds::kResultList);
    QLabel& status = Control<QLabel>(dlg, MainWindowIds::kStatus);
    QCoreApplication::processEvents();
    const long nRssBeforeKiB = StatusFieldKiB("VmRSS:");

    CRunWatch watch(dlg, status, options.bStatusLog);
    watch.Start();
    QTest::mouseClick(&Control<QPushButton>(dlg, MainWindowIds::kDetect), Qt::LeftButton);
    // The run may outlive the click; the user sees the end once the final
    // status is up and painted.
    const bool bEnded = QTest::qWaitFor([&] { return !dlg.IsRunning() && status.text() == QString::fromUtf8(kCompleted); },
                                        kRunTimeoutMs);
    QCoreApplication::processEvents();
    const double dWallMs = watch.ElapsedMs();
    watch.Stop();

    const int nLines = resultList.model()->rowCount();
    const int nGroups = dlg.RunState().m_nGroupCount;
    std::printf("window: wall_ms=%.1f walk_ms=%.1f max_tick_gap_ms=%.1f ticks=%ld max_paint_gap_ms=%.1f paints=%ld "
                "grouping_ms=%.1f max_status_still_ms=%.1f status_changes=%ld lines=%d groups=%d rss_before_kib=%ld peak_rss_kib=%ld\n",
                dWallMs, watch.StatusChangedMs().value_or(-1.0), watch.Ticks().MaxGapMs(), watch.Ticks().Count(),
                watch.Paints().MaxGapMs(), watch.Paints().Count(), watch.GroupingMs(), watch.GroupingStatuses().MaxGapMs(),
                watch.GroupingStatuses().Count(), nLines, nGroups, nRssBeforeKiB, StatusFieldKiB("VmHWM:"));

    bool bOk = true;
    if (dialogs.FirstMessage()) {
        std::fprintf(stderr, "pairwick-bench-window: a box came up: %s\n", qPrintable(*dialogs.FirstMessage()));
        bOk = false;
    }
    if (!bEnded) {
        std::fprintf(stderr, "pairwick-bench-window: the run did not complete; status '%s'\n", qPrintable(status.text()));
        bOk = false;
    }
    if (nLines != nGroups) {
        std::fprintf(stderr, "pairwick-bench-window: %d result lines for %d groups\n", nLines, nGroups);
        bOk = false;
    }
    if (options.nExpectedGroups && nGroups != *options.nExpectedGroups) {
        std::fprintf(stderr, "pairwick-bench-window: %d groups, expected %d\n", nGroups, *options.nExpectedGroups);
        bOk = false;
    }
    return bOk ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    const std::optional<Options> options = ParseArguments(argc, argv);
    if (!options) {
        std::fprintf(stderr, "Usage: pairwick-bench-window [--expect-groups N] [--status-log] FOLDER\n");
        return 2;
    }
    const std::optional<std::string> runtimeFolder = UsePrivateRuntimeFolder();
    if (!runtimeFolder) {
        std::perror("pairwick-bench-window: mkdtemp");
        return 1;
    }
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    int nResult = 0;
    {
        QApplication app(argc, argv);
        nResult = RunBenchmark(*options);
    }
    std::error_code ignored;
    std::filesystem::remove_all(*runtimeFolder, ignored);
    return nResult;
}
