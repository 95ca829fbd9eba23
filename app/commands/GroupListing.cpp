/*
 * Fills the caption with a group's member count and first record's size, 0 without one.
 */
#include "GroupListing.h"

#include "AppTexts.h"

CString ListingCaptionFor(const CEntryList<FileEntry>& group)
{
    const FileEntry* pFirst = group.GetAt(0);
    const unsigned long long nSize = pFirst ? pFirst->nSize : 0;
    return CString::Formatted(apptexts::kDetailCaption, group.GetCount(), nSize);
}
