#include "CFolderHandles.h"

#include <fcntl.h>
#include <unistd.h>

int CFolderHandles::Get(const CString& strFolder)
{
    const auto it = m_open.find(strFolder.str());
    if (it != m_open.end())
        return it->second;
    if (m_open.size() >= m_nMaxOpen)
        return -1;
    // A path descriptor is enough to open files below it and needs no read
    // access to the folder itself, just as a full path would not.
    const int nFd = open(strFolder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (nFd >= 0)
        m_open.emplace(strFolder.str(), nFd);
    return nFd;
}

void CFolderHandles::CloseAll()
{
    for (const auto& [strFolder, nFd] : m_open)
        close(nFd);
    m_open.clear();
}
