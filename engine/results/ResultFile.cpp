/*
 * Saves a listing through a replacing file, in the format its path asks for. Both save functions
 * hand SaveListing a callback that writes the listing; opening, choosing the format and committing
 * are done there for both.
 */
#include "ResultFile.h"

#include "CReplacingFile.h"

#include <algorithm>
#include <cctype>

ListingFormat ListingFormatForPath(const CString& strPath)
{
    constexpr std::string_view kJson = ".json";
    const std::string_view path = strPath.view();
    // Also keeps the subtraction below from wrapping round on a short path.
    if (path.size() < kJson.size())
        return ListingFormat::Lines;
    const std::string_view ending = path.substr(path.size() - kJson.size());
    const bool bJson = std::equal(ending.begin(), ending.end(), kJson.begin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == b;
    });
    return bJson ? ListingFormat::Json : ListingFormat::Lines;
}

namespace {

template <typename Write>
int SaveListing(const CString& strPath, Write write)
{
    CReplacingFile file(strPath);
    if (const int nError = file.Open(); nError != 0)
        return nError;
    // A failed write returns before Commit, so a partial listing is never committed.
    if (const int nError = write(ListingFormatForPath(strPath), file.Stream()); nError != 0)
        return nError;
    return file.Commit();
}

} // namespace

int SaveGroupListing(const CRunState& state, const CString& strPath, const JsonTotals& totals,
                     const ListingScope& scope)
{
    return SaveListing(strPath, [&](ListingFormat format, std::FILE* pOut) {
        return WriteGroupListing(state, format, pOut, totals, scope);
    });
}

int SaveOnlyIn2Listing(const CRunState& state, const CString& strPath)
{
    // When the list is withheld, the lines format writes nothing and returns 0, so an empty
    // listing is committed.
    return SaveListing(strPath,
                       [&](ListingFormat format, std::FILE* pOut) { return WriteOnlyIn2Listing(state, format, pOut); });
}
