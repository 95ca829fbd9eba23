#include "CNamedEvent.h"

#include "RuntimeFolder.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr auto kLookAgainAfter = std::chrono::milliseconds(100);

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
    LookAgainIfDue();
    char chValue = 0;
    return m_nFd >= 0 && pread(m_nFd, &chValue, 1, 0) == 1 && chValue != 0;
}

// Always to the file the name holds now, which polls follow from then on.
bool CNamedEvent::Write(char chValue)
{
    if (m_nFolderFd < 0)
        return false;
    const int nFd = OpenPrivateFile(m_nFolderFd, m_strName.c_str());
    if (nFd < 0)
        return false;
    const bool bWritten = pwrite(nFd, &chValue, 1, 0) == 1;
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
void CNamedEvent::LookAgainIfDue() const
{
    if (m_nFolderFd < 0 || std::chrono::steady_clock::now() - m_lastLook < kLookAgainAfter)
        return;
    struct stat st;
    const bool bSame = fstatat(m_nFolderFd, m_strName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0
        && FileId{st.st_dev, st.st_ino} == m_id;
    if (bSame)
        m_lastLook = std::chrono::steady_clock::now();
    else
        Follow(OpenPrivateFile(m_nFolderFd, m_strName.c_str()));
}
