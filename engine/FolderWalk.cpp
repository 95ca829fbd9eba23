#include "FolderWalk.h"

#include "CFileFind.h"
#include "CancelSignal.h"
#include "DispatchTimer.h"
#include "Texts.h"

#include <unordered_set>

namespace {

class CFolderWalk
{
public:
    CFolderWalk(IRunHost& host, const CString& strRoot, CEntryList<FileEntry>& entries)
        : m_host(host), m_strRoot(strRoot), m_entries(entries)
    {
    }

    void StartAtRoot() { StartListing(m_strRoot); }
    bool Next() { return m_finder.FindNextFile(); }
    void RecordCurrentMatch();
    bool StartNextPendingFolder();
    void Close() { m_finder.Close(); }

private:
    void StartListing(const CString& strFolder);
    bool IsWalkedAlready();

    IRunHost& m_host;
    const CString& m_strRoot;
    CEntryList<FileEntry>& m_entries;
    CFileFind m_finder;
    CString m_strSubFolder;
    int m_nNextPending = 0;  // no record before it is still pending
    std::unordered_set<FileId, FileIdHash> m_walkedFolders;
    FileEntry m_entry{};
};

void CFolderWalk::StartListing(const CString& strFolder)
{
    // A failed start leaves no current match: the loop then records one
    // nameless, empty entry for the folder, which the filter drops.
    if (m_finder.FindAllIn(strFolder))
        IsWalkedAlready();
}

// Remembers the folder being listed; true when it was listed before.
bool CFolderWalk::IsWalkedAlready()
{
    FileId id;
    return m_finder.GetFolderId(id) && !m_walkedFolders.insert(id).second;
}

void CFolderWalk::RecordCurrentMatch()
{
    if (m_finder.IsDots())
        return;
    const CString& strName = m_finder.GetFileName();
    if (m_finder.IsDirectory()) {
        if (!MakeFileEntry(m_entry, strName.view(), m_strSubFolder.view(), 0, FileEntry::FolderPending))
            return;
        m_entries.AddTail(m_entry);
        m_host.AddResultLine(CString::Formatted(texts::kFolderLine, strName.c_str()), 0);
        return;
    }
    const uint64_t nSize = m_finder.GetLength();
    if (!MakeFileEntry(m_entry, strName.view(), m_strSubFolder.view(), nSize, FileEntry::File))
        return;
    m_entries.AddTail(m_entry);
    m_host.AddResultLine(CString::Formatted(texts::kFileLine, strName.c_str(), static_cast<unsigned long long>(nSize)),
                         static_cast<uint32_t>(m_entries.GetCount()));
    m_host.RepaintResultList();
}

// Takes the earliest folder still pending. False when none is left.
bool CFolderWalk::StartNextPendingFolder()
{
    for (; m_nNextPending < m_entries.GetCount(); ++m_nNextPending) {
        FileEntry& folder = *m_entries.GetAt(m_nNextPending);
        if (folder.nState != FileEntry::FolderPending)
            continue;
        folder.nState = FileEntry::FolderWalked;
        if (folder.szSubPath[0] == '\0')
            m_strSubFolder = CString(folder.szName);
        else
            m_strSubFolder.Format("%s/%s", folder.szSubPath, folder.szName);
        m_finder.Close();
        if (m_finder.FindAllIn(JoinPath(m_strRoot, m_strSubFolder.view())) && IsWalkedAlready()) {
            m_finder.Close();
            continue;
        }
        ++m_nNextPending;
        return true;
    }
    return false;
}

} // namespace

bool WalkFolder(IRunHost& host, CCancelSignal& cancel, const CString& strRoot, bool bIncludeSubfolders,
                CEntryList<FileEntry>& entries)
{
    CFolderWalk walk(host, strRoot, entries);
    // The walk of a big tree takes a while: keep the window answering.
    CDispatchTimer dispatch(host);
    walk.StartAtRoot();
    bool bMore = true;
    while (bMore) {
        bMore = walk.Next();
        walk.RecordCurrentMatch();
        if (!bMore && bIncludeSubfolders)
            bMore = walk.StartNextPendingFolder();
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
