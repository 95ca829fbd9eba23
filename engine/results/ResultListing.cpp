#include "ResultListing.h"

#include "CRunState.h"
#include "JsonText.h"
#include "PrintableText.h"
#include "ResultSummary.h"

#include <cerrno>
#include <string>

namespace {

bool IsGroupOfDuplicates(const CEntryList<FileEntry>& group)
{
    return group.GetCount() >= 2;
}

void AppendName(std::string& text, std::string_view name, NameForm names)
{
    if (names == NameForm::ForScreen)
        text += PrintableText(name);
    else
        text += name;
}

std::string JsonNameOf(std::string_view name, NameForm names)
{
    return JsonStringOf(name, names == NameForm::ForScreen);
}

// Appends a group's text; returns false when it is not a group of duplicates.
bool ComposeSeparated(const CRunState& state, const CEntryList<FileEntry>& group, char chSeparator, NameForm names,
                      std::string& text)
{
    if (!IsGroupOfDuplicates(group))
        return false;
    for (int i = 0; i < group.GetCount(); ++i) {
        AppendName(text, state.m_groups.Folders().FullPathOf(*group.GetAt(i)).view(), names);
        text += chSeparator;
    }
    text += chSeparator;
    return true;
}

// {"path":"…"} and, for a path that is not valid UTF-8, its exact bytes in
// "path_base64" beside the readable form; after a two-folder run, the
// folder the file was found in ("folder":1 or 2).
std::string JsonMemberOf(const CFolderTable& folders, const FileEntry& entry, NameForm names)
{
    const CString strPath = folders.FullPathOf(entry);
    const std::string_view path = strPath.view();
    std::string member = "{\"path\":" + JsonNameOf(path, names);
    if (!IsValidUtf8(path))
        member += ",\"path_base64\":\"" + Base64Of(path) + "\"";
    if (folders.HasSecondRoot())
        member += ",\"folder\":" + std::to_string(folders.SideOf(entry));
    member += "}";
    return member;
}

// One group a line, so the document stays readable in a terminal too.
bool ComposeJson(const CRunState& state, const CEntryList<FileEntry>& group, bool bFirst, NameForm names,
                 std::string& text)
{
    if (!IsGroupOfDuplicates(group))
        return false;
    // Every member of a group has the same size.
    text += bFirst ? "\n" : ",\n";
    text += "{\"size\":" + std::to_string(group.GetAt(0)->nSize) + ",\"members\":[";
    for (int i = 0; i < group.GetCount(); ++i) {
        if (i > 0)
            text += ',';
        text += JsonMemberOf(state.m_groups.Folders(), *group.GetAt(i), names);
    }
    text += "]}";
    return true;
}

bool Write(std::string_view text, std::FILE* pOut)
{
    return std::fwrite(text.data(), 1, text.size(), pOut) == text.size();
}

bool IsStopRequested(const std::atomic<bool>* pStopRequested)
{
    return pStopRequested && pStopRequested->load(std::memory_order_relaxed);
}

// The end of a listing stopped before its end: a JSON document is closed
// with the list it has, and what is buffered goes out.
int EndStopped(bool bJson, bool bListEmpty, std::FILE* pOut)
{
    if (bJson && !Write(bListEmpty ? "]}\n" : "\n]}\n", pOut))
        return errno;
    return std::fflush(pOut) == 0 ? kListingStopped : errno;
}

// The totals a JSON document was asked for, each after a comma.
std::string JsonTotalsText(const CRunState& state, const JsonTotals& totals)
{
    std::string text;
    if (totals.bSummary) {
        const ResultSummary summary = SummarizeGroups(state);
        text += ",\n\"summary\":{\"groups\":" + std::to_string(summary.nGroups) +
                ",\"files\":" + std::to_string(summary.nFiles) +
                ",\"reclaimable_bytes\":" + std::to_string(summary.nReclaimableBytes) + "}";
    }
    if (totals.pExcluded)
        text += ",\n\"excluded\":{\"files\":" + std::to_string(totals.pExcluded->nFiles) +
                ",\"folders\":" + std::to_string(totals.pExcluded->nFolders) + "}";
    return text;
}

// "only_in_2": the members, or null and the folder of folder 1 that kept
// the list from being made.
std::string JsonOnlyIn2Text(const CRunState& state, NameForm names)
{
    if (state.m_onlyIn2Proof.IsWithheld()) {
        const std::string_view folder = state.m_onlyIn2Proof.UnlistedFolder().view();
        std::string text = "\"only_in_2\":null,\"unlisted_folder\":" + JsonNameOf(folder, names);
        if (!IsValidUtf8(folder))
            text += ",\"unlisted_folder_base64\":\"" + Base64Of(folder) + "\"";
        return text;
    }
    std::string text = "\"only_in_2\":[";
    for (int i = 0; i < state.m_onlyIn2.GetCount(); ++i)
        text += (i == 0 ? "\n" : ",\n") + JsonMemberOf(state.m_groups.Folders(), *state.m_onlyIn2.GetAt(i), names);
    return text + (state.m_onlyIn2.GetCount() == 0 ? "]" : "\n]");
}

// The end of a JSON document: its list closed, then the totals asked for.
std::string JsonEnding(const CRunState& state, bool bListEmpty, const JsonTotals& totals, NameForm names)
{
    std::string text = bListEmpty ? "]" : "\n]";
    if (totals.bOnlyIn2)
        text += ",\n" + JsonOnlyIn2Text(state, names);
    return text + JsonTotalsText(state, totals) + "}\n";
}

} // namespace

int WriteGroupListing(const CRunState& state, ListingFormat format, std::FILE* pOut, const JsonTotals& totals,
                      const ListingScope& scope, NameForm names, const std::atomic<bool>* pStopRequested)
{
    const bool bJson = format == ListingFormat::Json;
    if (bJson && !Write("{\"groups\":[", pOut))
        return errno;
    std::string text;
    bool bFirst = true;
    for (int g = 0; g < state.m_nGroupCount; ++g) {
        const CEntryList<FileEntry>* pGroup = state.m_groups.Find(g);
        if (!pGroup || scope.IsLeftOut(g))
            continue;
        if (IsStopRequested(pStopRequested))
            return EndStopped(bJson, bFirst, pOut);
        text.clear();
        const bool bComposed =
            bJson ? ComposeJson(state, *pGroup, bFirst, names, text)
                  : ComposeSeparated(state, *pGroup, format == ListingFormat::Null ? '\0' : '\n', names, text);
        if (!bComposed)
            continue;
        bFirst = false;
        if (!Write(text, pOut))
            return errno;
    }
    if (bJson && !Write(JsonEnding(state, bFirst, totals, names), pOut))
        return errno;
    return std::fflush(pOut) == 0 ? 0 : errno;
}

namespace {

// Nothing is listed when the list could not be made; the JSON document says
// so, and which folder of folder 1 was the reason.
int WriteWithheldOnlyIn2(const CRunState& state, ListingFormat format, std::FILE* pOut, const JsonTotals& totals,
                         NameForm names)
{
    if (format != ListingFormat::Json)
        return 0;
    const std::string_view folder = state.m_onlyIn2Proof.UnlistedFolder().view();
    std::string text = "{\"only_in_2\":null,\"unlisted_folder\":" + JsonNameOf(folder, names);
    if (!IsValidUtf8(folder))
        text += ",\"unlisted_folder_base64\":\"" + Base64Of(folder) + "\"";
    text += JsonTotalsText(state, totals) + "}\n";
    if (!Write(text, pOut))
        return errno;
    return std::fflush(pOut) == 0 ? 0 : errno;
}

} // namespace

int WriteOnlyIn2Listing(const CRunState& state, ListingFormat format, std::FILE* pOut, const JsonTotals& totals,
                        NameForm names, const std::atomic<bool>* pStopRequested)
{
    if (state.m_onlyIn2Proof.IsWithheld())
        return WriteWithheldOnlyIn2(state, format, pOut, totals, names);
    const bool bJson = format == ListingFormat::Json;
    if (bJson && !Write("{\"only_in_2\":[", pOut))
        return errno;
    const CFolderTable& folders = state.m_groups.Folders();
    std::string text;
    for (int i = 0; i < state.m_onlyIn2.GetCount(); ++i) {
        const FileEntry& entry = *state.m_onlyIn2.GetAt(i);
        if (IsStopRequested(pStopRequested))
            return EndStopped(bJson, i == 0, pOut);
        text.clear();
        if (bJson) {
            text += i == 0 ? "\n" : ",\n";
            text += JsonMemberOf(folders, entry, names);
        } else {
            AppendName(text, folders.FullPathOf(entry).view(), names);
            text += format == ListingFormat::Null ? '\0' : '\n';
        }
        if (!Write(text, pOut))
            return errno;
    }
    JsonTotals after = totals;
    after.bOnlyIn2 = false;  // the document is that list
    if (bJson && !Write(JsonEnding(state, state.m_onlyIn2.GetCount() == 0, after, names), pOut))
        return errno;
    return std::fflush(pOut) == 0 ? 0 : errno;
}
