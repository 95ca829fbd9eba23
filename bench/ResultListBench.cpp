// Times the main window's result list at the size a big walk gives it: N
// file lines (default 200,000) added through the host operations exactly as
// the walk adds them (one line, one repaint request each), in the scrambled
// order a directory listing returns, then the same number of group lines
// after a clear. Prints wall time and the memory the lines hold.
//   pairwick-bench-result-list [LINES]

#include "CDialogBuilder.h"
#include "CNamedEvent.h"
#include "CPairwickDlg.h"
#include "ControlIds.h"
#include "IRunWindow.h"
#include "IUserDialogs.h"

#include <QApplication>
#include <QAbstractItemView>

#include <chrono>
#include <ctime>
#include <malloc.h>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>

namespace {

class CSilentDialogs : public IUserDialogs
{
public:
    void ShowMessage(QWidget*, const QString&, const QString&, MessageIcon) override {}
    bool AskOkCancel(QWidget*, const QString&, const QString&, MessageIcon) override { return false; }
    QString PickFolder(QWidget*, const QString&, const QString&) override { return {}; }
    QString PickSaveFile(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    void OpenWithDesktop(QWidget*, const QUrl&, const QString&, const QString&) override {}
};

// Heap bytes in use: unlike the resident size, not blurred by memory the
// allocator keeps after a batch is freed.
double HeapMiB()
{
    return static_cast<double>(mallinfo2().uordblks) / (1024.0 * 1024.0);
}

long ResidentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string strLine;
    while (std::getline(status, strLine))
        if (strLine.rfind("VmRSS:", 0) == 0)
            return std::stol(strLine.substr(6));
    return -1;
}

double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The process's CPU time: steadier than the wall clock when other work
// shares the cores.
double CpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

template <typename MakeLine>
void AddThroughHost(CPairwickDlg& dlg, int nLines, const char* pszWhat, MakeLine makeLine)
{
    std::mt19937 random(20181108);
    dlg.RunHost().ClearResultList();
    const double dHeapBefore = HeapMiB();
    const auto start = std::chrono::steady_clock::now();
    const double dCpuStart = CpuSeconds();
    for (int i = 0; i < nLines; ++i)
        dlg.RunHost().AddResultLine(makeLine(i, random), static_cast<uint32_t>(i + 1));
    const double dSeconds = SecondsSince(start);
    const double dCpuSeconds = CpuSeconds() - dCpuStart;
    const double dHeapAfter = HeapMiB();
    std::printf("%-12s %7d lines  %5.2f s  %5.2f us/line  cpu %5.2f s  heap in use %6.1f MiB (%4.0f bytes/line)  "
                "rss %6.1f MiB\n",
                pszWhat, nLines, dSeconds, dSeconds * 1e6 / nLines, dCpuSeconds, dHeapAfter,
                (dHeapAfter - dHeapBefore) * 1024.0 * 1024.0 / nLines, ResidentKiB() / 1024.0);
}

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int nLines = argc > 1 ? std::atoi(argv[1]) : 200000;

    CSilentDialogs dialogs;
    CNamedEvent cancelEvent("Pairwick_Bench_Unused");
    CPairwickDlg dlg(cancelEvent, dialogs);
    dlg.show();
    QCoreApplication::processEvents();
    std::printf("at start: heap in use %.1f MiB, rss %.1f MiB\n", HeapMiB(), ResidentKiB() / 1024.0);

    AddThroughHost(dlg, nLines, "file lines", [](int i, std::mt19937& random) {
        const unsigned nScramble = static_cast<unsigned>(random() % 1000000);
        return CString::Formatted("IMG_%06u_%d 写真.jpg : %u バイト", nScramble, i, 1000 + nScramble);
    });
    // After a walk the list is cleared and filled again with group lines.
    AddThroughHost(dlg, nLines / 2, "group lines", [](int i, std::mt19937& random) {
        const unsigned nCount = 2 + static_cast<unsigned>(random() % 5);
        const unsigned nScramble = static_cast<unsigned>(random() % 1000000);
        return CString::Formatted("重複ファイル数 %u：IMG_%06u_%d.jpg", nCount, nScramble, i);
    });

    const auto start = std::chrono::steady_clock::now();
    QAbstractItemView* pList = dlg.findChild<QAbstractItemView*>(ControlObjectName(MainWindowIds::kResultList));
    pList->scrollToBottom();
    dlg.grab();
    std::printf("scroll to the end and paint: %.1f ms\n", SecondsSince(start) * 1e3);
    return 0;
}
