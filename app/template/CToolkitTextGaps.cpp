/*
 * Answers translation lookups from a small fixed table, matching both context and source text
 * exactly. For the rest it returns a null string, which makes Qt go on to the next installed
 * translator.
 */
#include "CToolkitTextGaps.h"

#include <cstring>

namespace {

struct Gap
{
    const char* pszContext;
    const char* pszSource;
    const char* pszJapanese;
};

constexpr Gap kGaps[] = {
    {"QAbstractFileIconProvider", "Folder", "フォルダ"},
    {"QAbstractFileIconProvider", "Drive", "ドライブ"},
    {"QAbstractFileIconProvider", "Alias", "エイリアス"},
    {"QAbstractFileIconProvider", "Shortcut", "ショートカット"},
};

} // namespace

QString CToolkitTextGaps::translate(const char* pszContext, const char* pszSource, const char*, int) const
{
    // strcmp must not be given a null pointer.
    if (!pszContext || !pszSource)
        return {};
    for (const Gap& gap : kGaps)
        if (std::strcmp(gap.pszContext, pszContext) == 0 && std::strcmp(gap.pszSource, pszSource) == 0)
            return QString::fromUtf8(gap.pszJapanese);
    return {};
}
