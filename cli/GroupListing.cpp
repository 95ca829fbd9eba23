#include "GroupListing.h"

#include "CRunState.h"
#include "JsonText.h"

#include <cinttypes>
#include <string>

namespace {

void WriteBytes(std::string_view bytes, std::FILE* pOut)
{
    std::fwrite(bytes.data(), 1, bytes.size(), pOut);
}

// The separator ends each path, and once more each group.
void WriteSeparated(const CRunState& state, char chSeparator, std::FILE* pOut)
{
    for (int g = 0; g < state.m_nGroupCount; ++g) {
        const CEntryList<FileEntry>* pGroup = state.m_groups.Find(g);
        for (int i = 0; pGroup && i < pGroup->GetCount(); ++i) {
            WriteBytes(state.m_groups.Folders().FullPathOf(*pGroup->GetAt(i)).view(), pOut);
            std::fputc(chSeparator, pOut);
        }
        std::fputc(chSeparator, pOut);
    }
}

// {"path":"…"} and, for a path that is not valid UTF-8, its exact bytes in
// "path_base64" beside the readable form.
std::string JsonMemberOf(std::string_view path)
{
    std::string member = "{\"path\":" + JsonStringOf(path);
    if (!IsValidUtf8(path))
        member += ",\"path_base64\":\"" + Base64Of(path) + "\"";
    member += "}";
    return member;
}

// One group a line, so the document stays readable in a terminal too.
void WriteJson(const CRunState& state, std::FILE* pOut)
{
    WriteBytes("{\"groups\":[", pOut);
    bool bFirst = true;
    for (int g = 0; g < state.m_nGroupCount; ++g) {
        const CEntryList<FileEntry>* pGroup = state.m_groups.Find(g);
        if (!pGroup || pGroup->GetCount() == 0)
            continue;
        // Every member of a group has the same size.
        std::fprintf(pOut, "%s{\"size\":%" PRIu64 ",\"members\":[", bFirst ? "\n" : ",\n", pGroup->GetAt(0)->nSize);
        for (int i = 0; i < pGroup->GetCount(); ++i) {
            if (i > 0)
                std::fputc(',', pOut);
            WriteBytes(JsonMemberOf(state.m_groups.Folders().FullPathOf(*pGroup->GetAt(i)).view()), pOut);
        }
        WriteBytes("]}", pOut);
        bFirst = false;
    }
    WriteBytes(bFirst ? "]}\n" : "\n]}\n", pOut);
}

} // namespace

void WriteGroupListing(const CRunState& state, ListingFormat format, std::FILE* pOut)
{
    switch (format) {
    case ListingFormat::Lines: WriteSeparated(state, '\n', pOut); return;
    case ListingFormat::Null: WriteSeparated(state, '\0', pOut); return;
    case ListingFormat::Json: WriteJson(state, pOut); return;
    }
}
