/*
 * Forwards a run's calls to the real host under one mutex, which is held for the whole call. Close
 * takes the same mutex, so it waits out a call in progress, and later calls find the gate closed
 * and return. The records kept along the way are written inside the gate, so they cover only what
 * was let through.
 */
#include "CGatedHost.h"

template <typename Call>
void CGatedHost::Pass(Call call)
{
    std::lock_guard lock(m_mutex);
    if (m_bClosed)
        return;
    // Atomic because IsCalling reads it without the mutex, which is taken for as long as the call
    // lasts.
    m_bCalling.store(true, std::memory_order_relaxed);
    call(m_host);
    m_bCalling.store(false, std::memory_order_relaxed);
}

CSkippedEntries::Listener CGatedHost::GatedListener(CSkippedEntries::Listener listener)
{
    if (!listener)
        return listener;
    // The returned listener holds this, so the gate must outlive it.
    return [this, listener = std::move(listener)](const SkippedEntry& entry) {
        std::lock_guard lock(m_mutex);
        if (m_bClosed)
            return;
        m_bCalling.store(true, std::memory_order_relaxed);
        m_passedSkips.Add(entry.strPath, entry.nError);
        listener(entry);
        m_bCalling.store(false, std::memory_order_relaxed);
    };
}

void CGatedHost::Close()
{
    std::lock_guard lock(m_mutex);
    m_bClosed = true;
}

void CGatedHost::NoteStopAsked()
{
    std::lock_guard lock(m_mutex);
    m_bStopAsked = true;
}

void CGatedHost::ClearResultList()
{
    Pass([](IRunHost& host) { host.ClearResultList(); });
}

void CGatedHost::AddResultLine(const CString& strText, uint32_t nTag)
{
    Pass([&](IRunHost& host) { host.AddResultLine(strText, nTag); });
}

void CGatedHost::AddGroupLine(const CString& strText, uint32_t nTag, const CEntryList<FileEntry>& group,
                              const FolderTablePtr& pFolders)
{
    Pass([&](IRunHost& host) {
        // Only the list's address is kept, so the run's state must stay alive while Handed is in
        // use.
        m_handed.push_back({nTag, &group});
        m_pFolders = pFolders;
        host.AddGroupLine(strText, nTag, group, pFolders);
    });
}

void CGatedHost::SetStatusText(const CString& strText)
{
    Pass([&](IRunHost& host) { host.SetStatusText(strText); });
}

void CGatedHost::EnableRemoveCommand()
{
    Pass([](IRunHost& host) { host.EnableRemoveCommand(); });
}

void CGatedHost::ShowMessage(const CString& strText, const CString& strCaption, MessageIcon icon)
{
    Pass([&](IRunHost& host) {
        // A message already showing when the stop is noted is not counted, as NoteStopAsked waits
        // for the mutex.
        if (m_bStopAsked)
            ++m_nMessagesSinceStop;
        host.ShowMessage(strText, strCaption, icon);
    });
}

void CGatedHost::BeginWaitCursor()
{
    Pass([this](IRunHost& host) {
        // Two begins and one end let through leave 1, which whoever closes the gate still has to
        // end.
        ++m_nWaitCursors;
        host.BeginWaitCursor();
    });
}

void CGatedHost::EndWaitCursor()
{
    Pass([this](IRunHost& host) {
        --m_nWaitCursors;
        host.EndWaitCursor();
    });
}
