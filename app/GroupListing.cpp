/*
 * Builds the line, caption and folder path of a group's records, telling a record in the root by
 * its empty subfolder.
 */
#include "GroupListing.h"

#include "AppTexts.h"

CString ListingLineFor(const FileEntry& entry)
{
    // Without this case a root record would read "/name".
    if (entry.szSubPath[0] == '\0')
        return CString::Formatted("%s", entry.szName);
    return CString::Formatted("%s/%s", entry.szSubPath, entry.szName);
}

CString ListingCaptionFor(const CEntryList<FileEntry>& group)
{
    const FileEntry* pFirst = group.GetAt(0);
    // A null first record gives size 0.
    const unsigned long long nSize = pFirst ? pFirst->nSize : 0;
    return CString::Formatted(apptexts::kDetailCaption, group.GetCount(), nSize);
}

CString FolderOf(const CString& strRoot, const FileEntry& entry)
{
    if (entry.szSubPath[0] == '\0')
        return strRoot;
    return JoinPath(strRoot, entry.szSubPath);
}
