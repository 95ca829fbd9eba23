#include "FolderWalk.h"

#include "CListingSource.h"
#include "CancelSignal.h"
#include "DispatchTimer.h"
#include "ResourceExhausted.h"
#include "Texts.h"

#include <cerrno>
#include <chrono>
#include <unordered_set>

namespace {

// Records the listings of the folders, in the order the folders were found,
// whichever thread listed them.
class CFolderWalk
{
public:
    CFolderWalk(IRunHost& host, CCancelSignal& cancel, CFolderTable& folders, const WalkRoot& root,
                bool bSecondThread, CDeviceTable& devices, CEntryList<FileEntry>& entries, CSkippedEntries& skipped)
        : m_host(host), m_cancel(cancel), m_folders(folders), m_nRoot(root.nFolder),
          m_bIncludeSubfolders(root.bIncludeSubfolders), m_entries(entries), m_skipped(skipped),
          m_source(folders.RootOf(root.nFolder), root.bIncludeSubfolders, bSecondThread, devices,
                   [this] { return KeepGoing(); }),
          m_nCurrentFolder(root.nFolder), m_nNextPending(entries.GetCount()), m_nFilesFound(root.nFilesBefore),
          m_pListed(root.pListed), m_pProof(root.pProof), m_pFilter(root.pFilter), m_pExcluded(root.pExcluded)
    {
    }

    int GetFilesFound() const { return m_nFilesFound; }

    // False when the cancel signal stopped it.
    bool Walk();

private:
    bool WalkOne(uint32_t nFolder);
    bool IsWalkedAlready(const ListingStart& start);
    bool NextPendingFolder(uint32_t& nFolder);
    void Record(const ListedEntry& match);
    bool IsLeftOut(const ListedEntry& match);
    void ReportListingError(int nError);
    void Append(const FileEntry& entry);
    bool KeepGoing();
    void ShowFound();

    IRunHost& m_host;
    CCancelSignal& m_cancel;
    CFolderTable& m_folders;
    // The listing source numbers this walk's folders from 0, its root; the
    // table numbers them from m_nRoot on.
    uint32_t m_nRoot;
    bool m_bIncludeSubfolders;
    CEntryList<FileEntry>& m_entries;
    CSkippedEntries& m_skipped;
    CListingSource m_source;
    uint32_t m_nCurrentFolder;
    int m_nNextPending;  // no record before it is still pending
    // The status counts the files found so far, every so often.
    int m_nFilesFound;
    std::chrono::steady_clock::time_point m_lastShown{};
    std::unordered_set<FileId, FileIdHash> m_walkedFolders;
    std::vector<ListedFolder>* m_pListed;
    COnlyIn2Proof* m_pProof;
    const CEntryFilter* m_pFilter;
    ExcludedCounts* m_pExcluded;
    CString m_strSubPath;  // the current folder's path below its root, when the filter asks for it
};

bool CFolderWalk::Walk()
{
    // Whatever the run before ended with no longer stands.
    ShowFound();
    if (!WalkOne(m_nRoot))
        return false;
    uint32_t nFolder = 0;
    while (m_bIncludeSubfolders && NextPendingFolder(nFolder)) {
        if (!WalkOne(nFolder))
            return false;
    }
    return true;
}

// A folder whose listing cannot start still gets one record: a nameless,
// empty entry, which the filter drops.
bool CFolderWalk::WalkOne(uint32_t nFolder)
{
    m_nCurrentFolder = nFolder;
    if (m_pFilter && m_pFilter->NeedsSubPath())
        m_strSubPath = m_folders.SubPathOf(nFolder);
    const std::optional<ListingStart> start
        = m_source.Start(nFolder - m_nRoot, m_folders.ParentOf(nFolder) - m_nRoot, m_folders.NameOf(nFolder));
    if (!start)
        return false;
    if (nFolder != m_nRoot && IsWalkedAlready(*start))
        return true;
    if (m_pListed && start->bStarted && start->bHasId)
        m_pListed->push_back({start->id, nFolder});
    if (!start->bStarted) {
        Record(ListedEntry{});
        ReportListingError(start->nError);
        return KeepGoing();
    }
    for (;;) {
        ListedEntry match;
        if (!m_source.Next(match))
            return false;
        Record(match);
        if (match.bLast)
            ReportListingError(m_source.EndError());
        if (!KeepGoing())
            return false;
        if (match.bLast)
            return true;
    }
}

// Remembers the folder; true when it was listed before.
bool CFolderWalk::IsWalkedAlready(const ListingStart& start)
{
    return start.bStarted && start.bHasId && !m_walkedFolders.insert(start.id).second;
}

// Takes the earliest folder still pending. False when none is left.
bool CFolderWalk::NextPendingFolder(uint32_t& nFolder)
{
    for (; m_nNextPending < m_entries.GetCount(); ++m_nNextPending) {
        FileEntry& folder = *m_entries.GetAt(m_nNextPending);
        if (folder.nState != FileEntry::FolderPending)
            continue;
        folder.nState = FileEntry::FolderWalked;
        nFolder = m_folders.AddFolder(folder.nFolder, folder.pszName);
        ++m_nNextPending;
        return true;
    }
    return false;
}

void CFolderWalk::Append(const FileEntry& entry)
{
    if (!m_entries.AddTail(entry))
        throw CResourceExhausted(ENOMEM);
}

void CFolderWalk::Record(const ListedEntry& match)
{
    if (match.bDots || IsLeftOut(match))
        return;
    FileEntry entry{match.name.empty() ? "" : m_folders.StoreName(match.name), 0, m_nCurrentFolder, FileEntry::File};
    if (match.bDirectory) {
        // A link is left as if walked already: its target is not ours to list.
        entry.nState = match.bLink ? FileEntry::FolderWalked : FileEntry::FolderPending;
        Append(entry);
        m_host.AddResultLine(CString::Formatted(texts::kFolderLine, entry.pszName), 0);
        // Numbered as the folder table will number it when its turn comes;
        // handed on only now, once the world has seen it.
        if (!match.bLink && m_bIncludeSubfolders)
            m_source.AddFolder(m_nCurrentFolder - m_nRoot, entry.pszName);
        return;
    }
    entry.nSize = match.nLength;
    if (match.id.ino != 0 || match.id.dev != 0) {
        entry.nDevice = m_folders.NumberDevice(match.id.dev);
        entry.nIno = match.id.ino;
    }
    Append(entry);
    ++m_nFilesFound;
    m_host.AddResultLine(
        CString::Formatted(texts::kFileLine, entry.pszName, static_cast<unsigned long long>(entry.nSize)),
        static_cast<uint32_t>(m_entries.GetCount()));
    if (match.nError == ENOMEM)
        throw CResourceExhausted(ENOMEM);
    if (match.nError != 0) {
        m_skipped.Add(m_folders.FullPathOf(entry), match.nError);
        // What it is, how large, and whether it is a folder are unknown:
        // its folder was not searched.
        if (m_pProof)
            m_pProof->NoteUnlisted(m_folders.FolderPathOf(m_nCurrentFolder));
    }
}

// An entry the user asked to leave out gets no record and no line, and a
// folder left out is never handed on to be listed. An entry that could not
// be examined has no size to judge by: it stays, and is reported.
bool CFolderWalk::IsLeftOut(const ListedEntry& match)
{
    if (!m_pFilter || match.name.empty())
        return false;
    if (m_pFilter->LeavesOutSomeName() && m_pFilter->LeavesOutName(match.name, m_strSubPath.view(), match.bDirectory)) {
        ++(match.bDirectory ? m_pExcluded->nFolders : m_pExcluded->nFiles);
        return true;
    }
    if (!match.bDirectory && match.nError == 0 && m_pFilter->LeavesOutSize(match.nLength)) {
        ++m_pExcluded->nFiles;
        return true;
    }
    return false;
}

// Called once a folder's listing has ended: one that could not be opened or
// read to its end is reported, since its entries (or some) are missing.
// Memory running out is no fault of the folder's: the run stops for it.
void CFolderWalk::ReportListingError(int nError)
{
    if (nError == ENOMEM)
        throw CResourceExhausted(ENOMEM);
    if (nError == 0)
        return;
    m_skipped.Add(m_folders.FolderPathOf(m_nCurrentFolder), nError);
    if (m_pProof)
        m_pProof->NoteUnlisted(m_folders.FolderPathOf(m_nCurrentFolder));
}

bool CFolderWalk::KeepGoing()
{
    if (std::chrono::steady_clock::now() - m_lastShown >= kCountdownInterval)
        ShowFound();
    return !PollCancel(m_cancel);
}

void CFolderWalk::ShowFound()
{
    m_lastShown = std::chrono::steady_clock::now();
    m_host.SetStatusText(CString::Formatted(texts::kStatusSearching, m_nFilesFound));
}

} // namespace

bool WalkFolder(IRunHost& host, CCancelSignal& cancel, CFolderTable& folders, bool bIncludeSubfolders,
                CEntryList<FileEntry>& entries, CSkippedEntries& skipped, bool bSecondThread)
{
    WalkRoot root{CFolderTable::kRoot, bIncludeSubfolders};
    return WalkFolder(host, cancel, folders, root, entries, skipped, bSecondThread);
}

bool WalkFolder(IRunHost& host, CCancelSignal& cancel, CFolderTable& folders, WalkRoot& root,
                CEntryList<FileEntry>& entries, CSkippedEntries& skipped, bool bSecondThread)
{
    bool bFinished = false;
    {
        CDeviceTable ownDevices;
        CDeviceTable& devices = root.pDevices ? *root.pDevices : ownDevices;
        // The second thread, if any, is joined before the report.
        CFolderWalk walk(host, cancel, folders, root, bSecondThread, devices, entries, skipped);
        bFinished = walk.Walk();
        root.nFilesBefore = walk.GetFilesFound();
    }
    if (!bFinished)
        ReportCancel(host, cancel);
    return bFinished;
}

void RemoveZeroSizeEntries(CEntryList<FileEntry>& entries)
{
    entries.RemoveUnless([](int, const FileEntry& entry) { return entry.nSize != 0; });
}
