#include "CGroupingPhase.h"

#include "Texts.h"

#include <algorithm>

namespace {

// A size class read for longer than this shows how far it has come: soon
// enough that a class of large files, whose count cannot move until they
// are compared to their ends, never leaves the status still for long.
constexpr std::chrono::milliseconds kLongClassRead{250};

} // namespace

void CGroupingPhase::OnSettled(size_t nMembers)
{
    m_nOpen -= static_cast<int32_t>(nMembers);
    ShowRemainingIfDue();
}

void CGroupingPhase::ShowRemainingIfDue(bool bOnlyIfChanged)
{
    if (std::chrono::steady_clock::now() - m_lastCountdown >= m_countdownInterval)
        ShowRemaining(bOnlyIfChanged);
}

void CGroupingPhase::ShowRemaining(bool bOnlyIfChanged)
{
    m_lastCountdown = std::chrono::steady_clock::now();
    const int nOpen = std::max(m_nOpen.load(), 0);
    const int nPercent = ClassReadPercent();
    CString strStatus = nPercent < 0 ? CString::Formatted(texts::kStatusRemaining, nOpen)
                                     : CString::Formatted(texts::kStatusRemainingPercent, nOpen, nPercent);
    if (bOnlyIfChanged && strStatus == m_strLastStatus)
        return;
    m_strLastStatus = strStatus;
    m_host.SetStatusText(m_strLastStatus);
}

// The work done on the class in hand against the work left to it (what
// members settled early spare is taken off): held below 100, since the
// class is not done until its sets are in, and never shown going back.
// -1 when no class has been reading for long.
int CGroupingPhase::ClassReadPercent()
{
    if (!m_classRead || !m_classRead->pWork
        || std::chrono::steady_clock::now() - m_classRead->start < kLongClassRead)
        return -1;
    const int nPercent = std::min(m_classRead->pWork->Percent(m_classRead->nMostWork), 99);
    m_classRead->nPercentShown = std::max(m_classRead->nPercentShown, nPercent);
    return m_classRead->nPercentShown;
}
