#include "FolderWalk.h"

#include "CFileFind.h"
#include "CFolderDescriptors.h"
#include "CancelSignal.h"
#include "DispatchTimer.h"
#include "ResourceExhausted.h"
#include "Texts.h"

#include <cerrno>
#include <unordered_set>

namespace {

// Descriptors kept for reaching folders again; the walk only ever needs
// the parent of the folder it is about to list, and its neighbours.
constexpr size_t kKeptFolders = 64;

class CFolderWalk
{
public:
    CFolderWalk(IRunHost& host, CFolderTable& folders, CEntryList<FileEntry>& entries, CSkippedEntries& skipped)
        : m_host(host), m_folders(folders), m_entries(entries), m_skipped(skipped), m_descriptors(folders, kKeptFolders)
    {
    }

    void StartAtRoot() { StartListing(CFolderTable::kRoot); }
    bool Next() { return m_finder.FindNextFile(); }
    void RecordCurrentMatch();
    void ReportListingError();
    bool StartNextPendingFolder();
    void Close() { m_finder.Close(); }

private:
    bool StartListing(uint32_t nFolder);
    bool IsWalkedAlready();
    void Append(const FileEntry& entry);

    IRunHost& m_host;
    CFolderTable& m_folders;
    CEntryList<FileEntry>& m_entries;
    CSkippedEntries& m_skipped;
    CFolderDescriptors m_descriptors;
    CFileFind m_finder;
    uint32_t m_nCurrentFolder = CFolderTable::kRoot;
    int m_nOpenError = 0;    // why the current folder could not be opened
    int m_nNextPending = 0;  // no record before it is still pending
    std::unordered_set<FileId, FileIdHash> m_walkedFolders;
};

// A failed start leaves no current match: the loop then records one
// nameless, empty entry for the folder, which the filter drops.
// Out of descriptors, the folders kept open are given back and the folder
// is tried once more; if even that fails, the walk cannot go on.
bool CFolderWalk::StartListing(uint32_t nFolder)
{
    m_nCurrentFolder = nFolder;
    for (bool bRetried = false;; bRetried = true) {
        m_nOpenError = 0;
        const int nFd = m_descriptors.Get(nFolder, m_nOpenError);
        if (nFd >= 0 && m_finder.FindAllIn(nFd))
            return true;
        const int nError = nFd < 0 ? m_nOpenError : m_finder.GetError();
        if (nError != EMFILE && nError != ENFILE)
            return false;
        if (bRetried || !m_descriptors.CloseAll())
            throw CResourceExhausted(nError);
    }
}

// Remembers the folder being listed; true when it was listed before.
bool CFolderWalk::IsWalkedAlready()
{
    FileId id;
    return m_finder.GetFolderId(id) && !m_walkedFolders.insert(id).second;
}

void CFolderWalk::Append(const FileEntry& entry)
{
    if (!m_entries.AddTail(entry))
        throw CResourceExhausted(ENOMEM);
}

void CFolderWalk::RecordCurrentMatch()
{
    if (m_finder.IsDots())
        return;
    const CString& strName = m_finder.GetFileName();
    FileEntry entry{strName.IsEmpty() ? "" : m_folders.StoreName(strName.view()), 0, m_nCurrentFolder,
                    FileEntry::File};
    if (m_finder.IsDirectory()) {
        // A link is left as if walked already: its target is not ours to list.
        entry.nState = m_finder.IsLink() ? FileEntry::FolderWalked : FileEntry::FolderPending;
        Append(entry);
        m_host.AddResultLine(CString::Formatted(texts::kFolderLine, strName.c_str()), 0);
        return;
    }
    entry.nSize = m_finder.GetLength();
    Append(entry);
    m_host.AddResultLine(
        CString::Formatted(texts::kFileLine, strName.c_str(), static_cast<unsigned long long>(entry.nSize)),
        static_cast<uint32_t>(m_entries.GetCount()));
    m_host.RepaintResultList();
    if (const int nError = m_finder.GetMatchError())
        m_skipped.Add(m_folders.FullPathOf(entry), nError);
}

// Called once a folder's listing has ended: one that could not be opened or
// read to its end is reported, since its entries (or some) are missing.
void CFolderWalk::ReportListingError()
{
    const int nError = m_nOpenError != 0 ? m_nOpenError : m_finder.GetError();
    if (nError != 0)
        m_skipped.Add(m_folders.FolderPathOf(m_nCurrentFolder), nError);
    m_nOpenError = 0;
}

// Takes the earliest folder still pending. False when none is left.
bool CFolderWalk::StartNextPendingFolder()
{
    for (; m_nNextPending < m_entries.GetCount(); ++m_nNextPending) {
        FileEntry& folder = *m_entries.GetAt(m_nNextPending);
        if (folder.nState != FileEntry::FolderPending)
            continue;
        folder.nState = FileEntry::FolderWalked;
        m_finder.Close();
        const uint32_t nFolder = m_folders.AddFolder(folder.nFolder, folder.pszName);
        if (StartListing(nFolder) && IsWalkedAlready()) {
            m_finder.Close();
            continue;
        }
        ++m_nNextPending;
        return true;
    }
    return false;
}

} // namespace

bool WalkFolder(IRunHost& host, CCancelSignal& cancel, CFolderTable& folders, bool bIncludeSubfolders,
                CEntryList<FileEntry>& entries, CSkippedEntries& skipped)
{
    CFolderWalk walk(host, folders, entries, skipped);
    // The walk of a big tree takes a while: keep the window answering.
    CDispatchTimer dispatch(host);
    walk.StartAtRoot();
    bool bMore = true;
    while (bMore) {
        bMore = walk.Next();
        walk.RecordCurrentMatch();
        if (!bMore) {
            walk.ReportListingError();
            if (bIncludeSubfolders)
                bMore = walk.StartNextPendingFolder();
        }
        dispatch.DispatchIfDue();
        if (PollCancel(cancel)) {
            ReportCancel(host, cancel);
            walk.Close();
            return false;
        }
    }
    walk.Close();
    return true;
}

void RemoveZeroSizeEntries(CEntryList<FileEntry>& entries)
{
    entries.RemoveUnless([](int, const FileEntry& entry) { return entry.nSize != 0; });
}
