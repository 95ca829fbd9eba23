/*
 * Adds up what a run's groups hold and words the result for display. Both sums look groups up in
 * the run's table and skip those with fewer than two members; SummaryLineOf then takes a finished
 * sum and has its byte total put into units.
 */
#include "ResultSummary.h"

#include "CCopyChoices.h"
#include "CRunState.h"

#include <cinttypes>
#include <cstdio>

ResultSummary SummarizeGroups(const CRunState& state, const CCopyChoices* pChoices)
{
    ResultSummary summary;
    for (int g = 0; g < state.m_nGroupCount; ++g) {
        const CEntryList<FileEntry>* pGroup = state.m_groups.Find(g);
        // At least two members here also keeps the unsigned nCount - 1 below from wrapping.
        if (!pGroup || pGroup->GetCount() < 2 || (pChoices && pChoices->IsWithdrawn(g)))
            continue;
        const uint64_t nCount = static_cast<uint64_t>(pGroup->GetCount());
        ++summary.nGroups;
        summary.nFiles += nCount;
        // The first member's size stands for the whole group: three files of 100 bytes add 200.
        summary.nReclaimableBytes += pGroup->GetAt(0)->nSize * (nCount - 1);
    }
    return summary;
}

ChosenSummary SummarizeChoices(const CRunState& state, const CCopyChoices& choices)
{
    ChosenSummary summary;
    for (const int nGroup : choices.Groups()) {
        // A group number at or past the count is treated as no group, without asking the table.
        const CEntryList<FileEntry>* pGroup = nGroup < state.m_nGroupCount ? state.m_groups.Find(nGroup) : nullptr;
        if (!pGroup || pGroup->GetCount() < 2)
            continue;
        const uint64_t nChosen = choices.Of(nGroup).size();
        summary.nFiles += nChosen;
        // Each chosen copy counts in full; none is held back as in SummarizeGroups.
        summary.nBytes += pGroup->GetAt(0)->nSize * nChosen;
    }
    return summary;
}

std::string HumanReadableSize(uint64_t nBytes)
{
    static constexpr const char* kUnits[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    char text[32];
    if (nBytes < 1024) {
        std::snprintf(text, sizeof text, "%" PRIu64 " B", nBytes);
        return text;
    }
    double value = static_cast<double>(nBytes) / 1024.0;
    size_t nUnit = 0;
    // 12582912 bytes start as 12288 KiB, divide once and print as "12.0 MiB".
    while (value >= 1024.0 && nUnit + 1 < std::size(kUnits)) {
        value /= 1024.0;
        ++nUnit;
    }
    std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[nUnit]);
    return text;
}

std::string SummaryLineOf(const ResultSummary& summary, const ExcludedCounts* pExcluded)
{
    char text[256];
    std::snprintf(text, sizeof text, "%" PRIu64 " duplicate files in %" PRIu64 " groups, %" PRIu64 " bytes (%s) reclaimable",
                  summary.nFiles, summary.nGroups, summary.nReclaimableBytes,
                  HumanReadableSize(summary.nReclaimableBytes).c_str());
    // Copied out now, since the buffer is written again for the excluded counts.
    std::string line = text;
    if (pExcluded) {
        std::snprintf(text, sizeof text, "; %" PRIu64 " files and %" PRIu64 " folders excluded", pExcluded->nFiles,
                      pExcluded->nFolders);
        line += text;
    }
    return line;
}
