#pragma once

#include "IRunHost.h"

#include <chrono>
#include <cstdio>

// Run host for the console: messages go to standard error as "caption:
// text", and progress is shown only on a terminal. Entries the run had to
// skip are named there too, one line each, as they happen. Result lines are not kept: the groups are
// printed from the group table once the run ends.
class CConsoleHost : public IRunHost
{
public:
    explicit CConsoleHost(std::FILE* pMessages);

    void ClearResultList() override {}
    void AddResultLine(const CString&, uint32_t) override {}

    void SetStatusText(const CString& strText) override;
    void EnableRemoveCommand() override {}

    void ShowMessage(const CString& strText, const CString& strCaption, MessageIcon icon) override;
    void BeginWaitCursor() override {}
    void EndWaitCursor() override;

    // One line for an entry the run could not list, examine or open.
    void ShowSkippedEntry(const CString& strPath, const CString& strErrorText);

private:
    void ClearProgress();

    std::FILE* m_pMessages;
    bool m_bShowProgress;
    bool m_bProgressShown = false;
    std::chrono::steady_clock::time_point m_lastProgress{};
};
