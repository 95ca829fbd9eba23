#include "CConsoleHost.h"

#include "PrintableText.h"
#include "Terminal.h"

CConsoleHost::CConsoleHost(std::FILE* pMessages)
    : m_pMessages(pMessages),
      m_bShowProgress(pMessages == stderr && IsStandardErrorTerminal())
{
}

void CConsoleHost::SetStatusText(const CString& strText)
{
    if (!m_bShowProgress)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (now - m_lastProgress < std::chrono::milliseconds(100))
        return;
    m_lastProgress = now;
    std::fprintf(m_pMessages, "\r\033[K%s", strText.c_str());
    std::fflush(m_pMessages);
    m_bProgressShown = true;
}

// The run's texts are its own, with any name in them escaped already; their
// line breaks are the message's layout.
void CConsoleHost::ShowMessage(const CString& strText, const CString& strCaption, MessageIcon)
{
    ClearProgress();
    std::fprintf(m_pMessages, "%s: %s\n", strCaption.c_str(), strText.c_str());
    std::fflush(m_pMessages);
}

void CConsoleHost::ShowSkippedEntry(const CString& strPath, const CString& strErrorText)
{
    ClearProgress();
    // Escaped: a newline in a name would forge a line of its own, and an
    // escape sequence would reach the terminal as a command.
    std::fprintf(m_pMessages, "%s: %s\n", PrintableText(strPath.view()).c_str(),
                 PrintableText(strErrorText.view()).c_str());
    std::fflush(m_pMessages);
}

void CConsoleHost::EndWaitCursor()
{
    ClearProgress();
}

void CConsoleHost::ClearProgress()
{
    if (!m_bProgressShown)
        return;
    std::fputs("\r\033[K", m_pMessages);
    m_bProgressShown = false;
}
