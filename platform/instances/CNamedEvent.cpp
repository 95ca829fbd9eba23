#include "CNamedEvent.h"

#include "RuntimeFolder.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr auto kLookAgainAfter = std::chrono::milliseconds(100);
constexpr auto kReadAgainAfter = std::chrono::milliseconds(1);

// Raises and resets made by any event object of this process.
std::atomic<uint64_t> g_nLocalChanges{0};

} // namespace

CNamedEvent::CNamedEvent(const char* pszName) : m_strName(pszName), m_nFolderFd(OpenPrivateRuntimeFolder())
{
    if (m_nFolderFd >= 0)
        Follow(OpenPrivateFile(m_nFolderFd, m_strName.c_str()));
}

CNamedEvent::~CNamedEvent()
{
    Follow(-1);
    if (m_nFolderFd >= 0)
        close(m_nFolderFd);
}

bool CNamedEvent::Raise()
{
    return Write(1);
}

void CNamedEvent::Reset()
{
    Write(0);
}

bool CNamedEvent::IsRaised() const
{
    const std::lock_guard lock(m_mutex);
    const auto now = std::chrono::steady_clock::now();
    const uint64_t nChanges = g_nLocalChanges.load(std::memory_order_acquire);
    if (m_bReadOnce && nChanges == m_nChangesSeen && now - m_lastRead < kReadAgainAfter)
        return m_bLastRead;
    LookAgainIfDue(now);
    char chValue = 0;
    m_bLastRead = m_nFd >= 0 && pread(m_nFd, &chValue, 1, 0) == 1 && chValue != 0;
    m_bReadOnce = true;
    m_lastRead = now;
    m_nChangesSeen = nChanges;
    return m_bLastRead;
}

// Always to the file the name holds now, which polls follow from then on.
bool CNamedEvent::Write(char chValue)
{
    const std::lock_guard lock(m_mutex);
    if (m_nFolderFd < 0)
        return false;
    const int nFd = OpenPrivateFile(m_nFolderFd, m_strName.c_str());
    if (nFd < 0)
        return false;
    const bool bWritten = pwrite(nFd, &chValue, 1, 0) == 1;
    g_nLocalChanges.fetch_add(1, std::memory_order_acq_rel);
    Follow(nFd);
    return bWritten;
}

void CNamedEvent::Follow(int nFd) const
{
    if (m_nFd >= 0)
        close(m_nFd);
    m_nFd = nFd;
    m_id = {};
    struct stat st;
    if (nFd >= 0 && fstat(nFd, &st) == 0)
        m_id = {st.st_dev, st.st_ino};
    m_lastLook = std::chrono::steady_clock::now();
}

// A raise by another process goes to whatever file the name holds then; if
// that is no longer the file polls read, follow the name.
void CNamedEvent::LookAgainIfDue(std::chrono::steady_clock::time_point now) const
{
    if (m_nFolderFd < 0 || now - m_lastLook < kLookAgainAfter)
        return;
    struct stat st;
    const bool bSame = fstatat(m_nFolderFd, m_strName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0
        && FileId{st.st_dev, st.st_ino} == m_id;
    if (bSame)
        m_lastLook = now;
    else
        Follow(OpenPrivateFile(m_nFolderFd, m_strName.c_str()));
}
