#pragma once

#include "CString.h"
#include "IRunHost.h"

#include <functional>
#include <ostream>
#include <vector>

// gtest shows a CString as its text, not as a pointer.
inline void PrintTo(const CString& str, std::ostream* pOut)
{
    *pOut << '"' << str.str() << '"';
}

struct ResultLine
{
    CString strText;
    uint32_t nTag = 0;
    friend bool operator==(const ResultLine&, const ResultLine&) = default;
};

inline void PrintTo(const ResultLine& line, std::ostream* pOut)
{
    *pOut << '{' << '"' << line.strText.str() << "\", " << line.nTag << '}';
}

struct ShownMessage
{
    CString strText;
    CString strCaption;
    MessageIcon icon = MessageIcon::Information;
    friend bool operator==(const ShownMessage&, const ShownMessage&) = default;
};

inline void PrintTo(const ShownMessage& message, std::ostream* pOut)
{
    *pOut << '{' << '"' << message.strCaption.str() << "\", \"" << message.strText.str() << "\", "
          << static_cast<int>(message.icon) << '}';
}

// A run host that keeps what the run did to it, in the order it happened,
// and lets a test step in at chosen moments (a line added, the list
// cleared) to change the world under the run.
class CRecordingHost : public IRunHost
{
public:
    // Called after the line is recorded.
    std::function<void(const ResultLine&)> m_onAddResultLine;
    // Called after the list is cleared, with the number of clears so far.
    std::function<void(int)> m_onClearResultList;

    std::vector<ResultLine> m_lines;      // the list as it stands
    std::vector<ResultLine> m_allLines;   // every line ever added
    std::vector<CString> m_statuses;      // every status text set, in order, but the walk's
    std::vector<CString> m_walkStatuses;  // the walk's counts of files found, in order
    std::vector<ShownMessage> m_messages;
    int m_nClears = 0;
    int m_nRemoveEnabled = 0;
    int m_nWaitCursorDepth = 0;
    int m_nWaitCursorUses = 0;

    void ClearResultList() override
    {
        m_lines.clear();
        ++m_nClears;
        if (m_onClearResultList)
            m_onClearResultList(m_nClears);
    }

    void AddResultLine(const CString& strText, uint32_t nTag) override
    {
        m_lines.push_back({strText, nTag});
        m_allLines.push_back({strText, nTag});
        if (m_onAddResultLine)
            m_onAddResultLine(m_lines.back());
    }

    void SetStatusText(const CString& strText) override
    {
        if (strText.view().starts_with("検索中 ")) {
            m_walkStatuses.push_back(strText);
            return;
        }
        m_statuses.push_back(strText);
    }
    void EnableRemoveCommand() override { ++m_nRemoveEnabled; }

    void ShowMessage(const CString& strText, const CString& strCaption, MessageIcon icon) override
    {
        m_messages.push_back({strText, strCaption, icon});
    }

    void BeginWaitCursor() override
    {
        ++m_nWaitCursorDepth;
        ++m_nWaitCursorUses;
    }
    void EndWaitCursor() override { --m_nWaitCursorDepth; }
};
