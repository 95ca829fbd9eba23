#include "OnlyIn2Proof.h"

#include "Texts.h"

void COnlyIn2Proof::NoteUnlisted(const CString& strFolder)
{
    if (m_strUnlisted.IsEmpty())
        m_strUnlisted = strFolder;
}

CString OnlyIn2LineText(const COnlyIn2Proof& proof, int nCount)
{
    if (proof.IsWithheld())
        return texts::kOnlyIn2Withheld;
    return CString::Formatted(texts::kOnlyIn2Line, nCount);
}
