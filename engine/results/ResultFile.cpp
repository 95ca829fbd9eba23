#include "ResultFile.h"

#include "CReplacingFile.h"

#include <algorithm>
#include <cctype>

ListingFormat ListingFormatForPath(const CString& strPath)
{
    constexpr std::string_view kJson = ".json";
    const std::string_view path = strPath.view();
    if (path.size() < kJson.size())
        return ListingFormat::Lines;
    const std::string_view ending = path.substr(path.size() - kJson.size());
    const bool bJson = std::equal(ending.begin(), ending.end(), kJson.begin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == b;
    });
    return bJson ? ListingFormat::Json : ListingFormat::Lines;
}

int SaveGroupListing(const CRunState& state, const CString& strPath)
{
    CReplacingFile file(strPath);
    if (const int nError = file.Open(); nError != 0)
        return nError;
    if (const int nError = WriteGroupListing(state, ListingFormatForPath(strPath), file.Stream()); nError != 0)
        return nError;
    return file.Commit();
}
