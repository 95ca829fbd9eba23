/*
 * Formats a group's result line, named after the reference, which GroupReference adds first.
 */
#include "GroupLine.h"

#include "Texts.h"

CString GroupLineOf(const CEntryList<FileEntry>& group)
{
    return CString::Formatted(texts::kGroupLine, group.GetCount(), group.GetAt(0)->pszName);
}
