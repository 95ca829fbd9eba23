#pragma once

#include <QString>

class CCopyChoices;
struct CRunState;

// The totals under the result list: "%d グループ　%d ファイル　削減できる容量 %s",
// then "　除外 %d" when the run had filters, and "　選択 %d ファイル（%s）"
// while copies are chosen.
QString ResultSummaryText(const CRunState& state, bool bFiltered, const CCopyChoices& choices);
