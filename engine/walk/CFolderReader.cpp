#include "CFolderReader.h"

#include <cerrno>

bool ListingStart::IsOutOfDescriptors() const
{
    return !bStarted && (nError == EMFILE || nError == ENFILE);
}

// Descriptors are kept for reaching folders again; the walk only ever
// needs the parent of the folder it is about to list, and its neighbours.
CFolderReader::CFolderReader(const CString& strRoot, size_t nKeptFolders)
    : m_folders(strRoot), m_descriptors(m_folders, nKeptFolders)
{
}

ListingStart CFolderReader::Start(uint32_t nFolder, CFileFind& finder)
{
    for (bool bRetried = false;; bRetried = true) {
        ListingStart start;
        int nOpenError = 0;
        const int nFd = m_descriptors.Get(nFolder, nOpenError);
        if (nFd >= 0 && finder.FindAllIn(nFd)) {
            start.bStarted = true;
            start.bHasId = finder.GetFolderId(start.id);
            return start;
        }
        start.nError = nFd < 0 ? nOpenError : finder.GetError();
        if (!start.IsOutOfDescriptors() || bRetried || !m_descriptors.CloseAll())
            return start;
    }
}
