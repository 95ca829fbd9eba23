#pragma once

#include "CEntryList.h"
#include "CFolderTable.h"
#include "CString.h"
#include "FileEntry.h"

#include <cstdint>

enum class MessageIcon { Information, Warning, Error };

// What a detection run tells the window that hosts it, and the messages it
// shows there. The main window provides these; the console front end and
// the tests provide them too. What the run is asked to do comes apart, in
// a RunRequest.
class IRunHost
{
public:
    virtual ~IRunHost() = default;

    virtual void ClearResultList() = 0;
    // The tag stays with its line wherever a sorted list places it.
    virtual void AddResultLine(const CString& strText, uint32_t nTag) = 0;
    // A line that stands for a list of records the run has finished (a
    // group, the files only in folder 2): the run never changes the list
    // again, and its names are in pFolders. A host that keeps no lists
    // takes it as any other line.
    virtual void AddGroupLine(const CString& strText, uint32_t nTag, const CEntryList<FileEntry>& group,
                              const FolderTablePtr& pFolders)
    {
        static_cast<void>(group);
        static_cast<void>(pFolders);
        AddResultLine(strText, nTag);
    }

    virtual void SetStatusText(const CString& strText) = 0;

    virtual void EnableRemoveCommand() = 0;

    // Modal, OK button only; the run goes on once it is dismissed.
    virtual void ShowMessage(const CString& strText, const CString& strCaption, MessageIcon icon) = 0;

    virtual void BeginWaitCursor() = 0;
    virtual void EndWaitCursor() = 0;
};

// Holds the wait cursor for a scope, so it goes off on every way out.
class CWaitCursor
{
public:
    explicit CWaitCursor(IRunHost& host) : m_host(host) { m_host.BeginWaitCursor(); }
    ~CWaitCursor() { m_host.EndWaitCursor(); }
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;

private:
    IRunHost& m_host;
};
