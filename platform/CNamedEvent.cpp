#include "CNamedEvent.h"

#include "RuntimeFolder.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t kMappedBytes = sizeof(std::atomic<uint32_t>);
static_assert(std::atomic<uint32_t>::is_always_lock_free, "the flag is shared between processes");

bool IsOwnedPrivateFile(int nFd)
{
    struct stat st;
    return fstat(nFd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

} // namespace

CNamedEvent::CNamedEvent(const char* pszName)
{
    const CString strFolder = GetPrivateRuntimeFolder();
    if (strFolder.IsEmpty())
        return;
    const CString strPath = CString::Formatted("%s/%s", strFolder.c_str(), pszName);
    const int nFd = open(strPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (nFd < 0)
        return;
    // ftruncate only ever grows a fresh file to the flag's size; an existing
    // flag keeps its value (a new instance opens the same event).
    struct stat st;
    const bool bReady = IsOwnedPrivateFile(nFd) && fstat(nFd, &st) == 0
        && (st.st_size >= static_cast<off_t>(kMappedBytes) || ftruncate(nFd, kMappedBytes) == 0);
    if (bReady) {
        void* pMapped = mmap(nullptr, kMappedBytes, PROT_READ | PROT_WRITE, MAP_SHARED, nFd, 0);
        if (pMapped != MAP_FAILED)
            m_pFlag = static_cast<std::atomic<uint32_t>*>(pMapped);
    }
    close(nFd);
}

CNamedEvent::~CNamedEvent()
{
    if (m_pFlag)
        munmap(m_pFlag, kMappedBytes);
}

bool CNamedEvent::Raise()
{
    if (!m_pFlag)
        return false;
    m_pFlag->store(1, std::memory_order_release);
    return true;
}

void CNamedEvent::Reset()
{
    if (m_pFlag)
        m_pFlag->store(0, std::memory_order_release);
}

bool CNamedEvent::IsRaised() const
{
    return m_pFlag && m_pFlag->load(std::memory_order_acquire) != 0;
}
