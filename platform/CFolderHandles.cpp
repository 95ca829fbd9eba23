#include "CFolderHandles.h"

#include <fcntl.h>
#include <unistd.h>

int CFolderHandles::Get(std::string_view folder)
{
    const auto it = m_open.find(folder);
    if (it != m_open.end())
        return it->second;
    if (m_open.size() >= m_nMaxOpen)
        return -1;
    // A path descriptor is enough to open files below it and needs no read
    // access to the folder itself, just as a full path would not.
    std::string strFolder(folder);
    const int nFd = open(strFolder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (nFd >= 0)
        m_open.emplace(std::move(strFolder), nFd);
    return nFd;
}

void CFolderHandles::CloseAll()
{
    for (const auto& [strFolder, nFd] : m_open)
        close(nFd);
    m_open.clear();
}
