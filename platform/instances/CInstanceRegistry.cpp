/*
 * Shows that a window is open through flock on a common file. Register keeps a descriptor with a
 * shared lock, which many can hold together but which bars the exclusive lock the probe tries for.
 */
#include "CInstanceRegistry.h"

#include "RuntimeFolder.h"

#include <sys/file.h>
#include <unistd.h>

namespace {

int OpenInstanceFile()
{
    const int nFolderFd = OpenPrivateRuntimeFolder();
    if (nFolderFd < 0)
        return -1;
    const int nFd = OpenPrivateFile(nFolderFd, "Pairwick.instance");
    close(nFolderFd);
    return nFd;
}

} // namespace

CInstanceRegistry::~CInstanceRegistry()
{
    Unregister();
}

bool CInstanceRegistry::IsWindowShownElsewhere()
{
    const int nFd = OpenInstanceFile();
    if (nFd < 0)
        return false;
    // The lock belongs to the open file, not the process, so this process's own registration would
    // count too: ask before Register.
    const bool bHeld = flock(nFd, LOCK_EX | LOCK_NB) != 0;
    close(nFd);
    return bHeld;
}

bool CInstanceRegistry::Register()
{
    if (m_nFd >= 0)
        return true;
    const int nFd = OpenInstanceFile();
    if (nFd < 0)
        return false;
    // Without LOCK_NB this waits out the brief exclusive lock of a probing start.
    if (flock(nFd, LOCK_SH) != 0) {
        close(nFd);
        return false;
    }
    m_nFd = nFd;
    return true;
}

void CInstanceRegistry::Unregister()
{
    if (m_nFd >= 0)
        close(m_nFd);
    m_nFd = -1;
}
