#pragma once

#include "CString.h"

// A two-folder run names a file of folder 2 as having no copy in folder 1
// only when every place such a copy could be was looked at. A folder of
// folder 1 that could not be listed to its end, or whose entries could not
// be examined, may hold a copy of any file of folder 2, whatever its size:
// then no file can be shown to be only in folder 2, and the whole list is
// withheld, with that folder as the reason.
class COnlyIn2Proof
{
public:
    // Folder 1's walk notes each folder it could not list or search; the
    // first one is kept as the reason.
    void NoteUnlisted(const CString& strFolder);
    void Reset() { m_strUnlisted = CString(); }

    bool IsWithheld() const { return !m_strUnlisted.IsEmpty(); }
    // The first folder of folder 1 that could not be listed; empty when
    // every one was.
    const CString& UnlistedFolder() const { return m_strUnlisted; }

private:
    CString m_strUnlisted;
};

// The result line for the list: its count, or that it cannot be told.
CString OnlyIn2LineText(const COnlyIn2Proof& proof, int nCount);
