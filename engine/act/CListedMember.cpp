/*
 * Opens a group member through its folder and accepts it only if identity and size match the
 * record; the folder descriptor stays open until destruction.
 */
#include "CListedMember.h"

#include "FolderDescriptor.h"

CListedMember::~CListedMember()
{
    if (m_nFolderFd >= 0)
        CloseDescriptor(m_nFolderFd);
}

bool CListedMember::Open(const FileEntry& entry, const CFolderTable& folders)
{
    m_nFolderFd = OpenFolderPath(folders.FolderPathOf(entry.nFolder), m_nError);
    if (m_nFolderFd < 0)
        return false;
    FileId listed;
    if (!folders.IdOf(entry, listed))
        return false;
    if (!m_file.OpenListed(m_nFolderFd, entry.pszName, &listed)) {
        // Only a failed open has a system reason to pass on; another verdict gives 0.
        m_nError = m_file.GetVerdict() == OpenVerdict::Failed ? m_file.GetOpenError() : 0;
        return false;
    }
    return m_file.GetSizeAtOpen() == entry.nSize;
}
