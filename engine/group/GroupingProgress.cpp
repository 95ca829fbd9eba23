#include "CGroupingPhase.h"

#include "SystemCalls.h"
#include "Texts.h"

#include <algorithm>

namespace {

// A size class read for longer than this shows how far it has come.
constexpr std::chrono::milliseconds kLongClassRead{500};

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

// Bytes read since the class's reading began, over all the bytes it holds:
// a second thread reading ahead may add to it, and a class split early
// reads less, so it is held below 100 and never shown going back. -1 when
// no class has been reading for long.
int CGroupingPhase::ClassReadPercent()
{
    if (!m_classRead || m_classRead->nBytes == 0
        || std::chrono::steady_clock::now() - m_classRead->start < kLongClassRead)
        return -1;
    const uint64_t nRead = sys::BytesRead() - m_classRead->nBytesReadBefore;
    const int nPercent = static_cast<int>(std::min<uint64_t>(nRead / std::max<uint64_t>(m_classRead->nBytes / 100, 1), 99));
    m_classRead->nPercentShown = std::max(m_classRead->nPercentShown, nPercent);
    return m_classRead->nPercentShown;
}
