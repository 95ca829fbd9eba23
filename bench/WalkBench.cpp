// pairwick-bench-walk: the walk alone, as a run makes it, over one folder
// tree, timed: what a walk costs on a slow mount, apart from the reads.
//
//   pairwick-bench-walk [--one-at-a-time] [--one-thread] FOLDER
//
// --one-at-a-time examines every entry with a request of its own, as on a
// local disk, whatever the file system; --one-thread lists no folder ahead.
// Prints the records, the entries that could not be listed or examined, and
// the wall time.

#include "CFileFind.h"
#include "FolderWalk.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

class CQuietHost : public IRunHost
{
public:
    void ClearResultList() override {}
    void AddResultLine(const CString&, uint32_t) override {}
    void SetStatusText(const CString&) override {}
    void EnableRemoveCommand() override {}
    void ShowMessage(const CString& strText, const CString& strCaption, MessageIcon) override
    {
        std::fprintf(stderr, "%s: %s\n", strCaption.c_str(), strText.c_str());
    }
    void BeginWaitCursor() override {}
    void EndWaitCursor() override {}
};

int Usage()
{
    std::fputs("usage: pairwick-bench-walk [--one-at-a-time] [--one-thread] FOLDER\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    const char* pszFolder = nullptr;
    bool bSecondThread = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--one-at-a-time") == 0)
            CDeviceTable::TakeEveryDeviceAs(DeviceKind::Local);
        else if (std::strcmp(argv[i], "--one-thread") == 0)
            bSecondThread = false;
        else if (argv[i][0] == '-' || pszFolder)
            return Usage();
        else
            pszFolder = argv[i];
    }
    if (!pszFolder)
        return Usage();

    CQuietHost host;
    const std::atomic<bool> bNeverCancelled{false};
    CCancelSignal cancel(bNeverCancelled);
    CFolderTable folders{CString(pszFolder)};
    CEntryList<FileEntry> entries;
    CSkippedEntries skipped;
    const auto start = std::chrono::steady_clock::now();
    WalkFolder(host, cancel, folders, true, entries, skipped, bSecondThread);
    const double dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("records %d folders %u skipped %llu seconds %.3f\n", entries.GetCount(), folders.GetCount(),
                static_cast<unsigned long long>(skipped.GetCount()), dSeconds);
    return 0;
}
