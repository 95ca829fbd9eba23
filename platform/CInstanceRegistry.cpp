/*
 * Marks a running instance by a shared flock on one file in the private folder, held while m_nFd
 * stays open. Several instances can hold it together, and the probe detects them because its
 * exclusive lock is then refused.
 */
#include "CInstanceRegistry.h"

#include "CString.h"
#include "RuntimeFolder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

int OpenInstanceFile()
{
    const CString strFolder = GetPrivateRuntimeFolder();
    if (strFolder.IsEmpty())
        return -1;
    const CString strPath = CString::Formatted("%s/Pairwick.instance", strFolder.c_str());
    return open(strPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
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
    // flock ties a lock to the open file, not the process, so this object's own registration would
    // count as held too.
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
