#pragma once

#include "CEntryList.h"
#include "CFolderTable.h"
#include "CString.h"
#include "DetectionRun.h"
#include "FileEntry.h"
#include "IRunHost.h"

#include <cstdint>
#include <exception>

// What the window does for a run that goes on another thread. Each call
// comes on the window's thread, in the order the run made it. The window's
// inputs are not here: they were read on the window's thread when the run
// was asked for (RunRequest).
class IRunWindow
{
public:
    virtual ~IRunWindow() = default;

    virtual void ClearResultList() = 0;
    virtual void AddResultLine(const CString& strText, uint32_t nTag) = 0;
    // A group line with the group it names. The group is complete and the
    // run leaves it alone from now on, so the window may read it while the
    // run goes on.
    virtual void AddGroupLine(const CString& strText, uint32_t nTag, const CEntryList<FileEntry>& group,
                              const CFolderTable& folders) = 0;
    virtual void SetStatusText(const CString& strText) = 0;
    virtual void EnableRemoveCommand() = 0;
    // The run waits until the box is dismissed.
    virtual void ShowMessage(const CString& strText, const CString& strCaption, MessageIcon icon) = 0;
    virtual void BeginWaitCursor() = 0;
    virtual void EndWaitCursor() = 0;
    // The run's last call; error holds what escaped it, if anything did.
    virtual void RunEnded(RunOutcome outcome, std::exception_ptr error) = 0;
};
