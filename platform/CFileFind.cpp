/*
 * Stays one entry ahead of the caller: starting a search puts its first match in m_pending, and
 * FindNextFile moves that to m_current, which the getters read, then refills m_pending from the
 * open folder. A single-path search leaves m_pDir null, so nothing refills m_pending and the first
 * FindNextFile already returns false.
 */
#include "CFileFind.h"

#include "PathLimits.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

bool IsDotsName(const char* pszName)
{
    return pszName[0] == '.' && (pszName[1] == '\0' || (pszName[1] == '.' && pszName[2] == '\0'));
}

size_t AllEntriesPatternLength(const CString& strFolder)
{
    const bool bEndsWithSlash = !strFolder.IsEmpty() && strFolder.view().back() == '/';
    return strFolder.GetLength() + (bEndsWithSlash ? 1 : 2);
}

// Trailing slashes go first, so "/a/b/" gives "b"; "/" alone stays "/" rather than becoming empty.
std::string_view BaseName(std::string_view path)
{
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    const size_t nSlash = path.rfind('/');
    return nSlash == std::string_view::npos || path.size() == 1 ? path : path.substr(nSlash + 1);
}

} // namespace

CFileFind::~CFileFind()
{
    Close();
}

void CFileFind::Close()
{
    if (m_pDir)
        closedir(m_pDir);
    m_pDir = nullptr;
    m_current = {};
    m_pending = {};
}

bool CFileFind::FindAllIn(const CString& strFolder)
{
    Close();
    if (AllEntriesPatternLength(strFolder) >= kMaxPath)
        return false;
    m_pDir = opendir(strFolder.c_str());
    if (!m_pDir)
        return false;
    if (!ReadNextFromFolder(m_pending)) {
        Close();
        return false;
    }
    return true;
}

bool CFileFind::FindFile(const CString& strPath)
{
    Close();
    if (!FitsPathLimit(strPath.view()) || strPath.IsEmpty())
        return false;
    struct stat st;
    if (stat(strPath.c_str(), &st) != 0)
        return false;
    m_pending.strName = CString(BaseName(strPath.view()));
    m_pending.bValid = true;
    m_pending.bDirectory = S_ISDIR(st.st_mode);
    m_pending.nLength = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
    return true;
}

bool CFileFind::FindNextFile()
{
    if (!m_pending.bValid) {
        m_current = {};
        return false;
    }
    m_current = std::move(m_pending);
    // A moved-from Match keeps its bValid, so without this reset the last match would seem to be
    // followed by another.
    m_pending = {};
    if (m_pDir)
        ReadNextFromFolder(m_pending);
    return m_pending.bValid;
}

bool CFileFind::ReadNextFromFolder(Match& match)
{
    errno = 0;
    const dirent* pEntry = readdir(m_pDir);
    if (!pEntry)
        return false;
    Classify(*pEntry, match);
    return true;
}

void CFileFind::Classify(const dirent& entry, Match& match) const
{
    match.strName = CString(entry.d_name);
    match.bValid = true;
    if (IsDotsName(entry.d_name)) {
        match.bDots = true;
        match.bDirectory = true;
        return;
    }
    // The type readdir supplies spares a stat for plain folders; files, links and entries of
    // unknown type go on to fstatat below.
    if (entry.d_type == DT_DIR) {
        match.bDirectory = true;
        return;
    }

    // Sizes come from the folder's own descriptor, so no path is rebuilt.
    const int nDirFd = dirfd(m_pDir);
    struct stat st;
    // An entry that vanished since readdir stays a valid match, as a file of size 0.
    if (fstatat(nDirFd, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    if (S_ISREG(st.st_mode)) {
        match.nLength = static_cast<uint64_t>(st.st_size);
    } else if (S_ISDIR(st.st_mode)) {
        match.bDirectory = true;
    } else if (S_ISLNK(st.st_mode)) {
        struct stat target;
        // Flags of 0 follow the link this time; when its target cannot be reached, the && stops
        // before target is read.
        match.bDirectory = fstatat(nDirFd, entry.d_name, &target, 0) == 0 && S_ISDIR(target.st_mode);
    }
}

const CString& CFileFind::GetFileName() const
{
    return m_current.strName;
}

bool CFileFind::IsDots() const
{
    return m_current.bValid && m_current.bDots;
}

bool CFileFind::IsDirectory() const
{
    return m_current.bValid && m_current.bDirectory;
}

uint64_t CFileFind::GetLength() const
{
    return m_current.bValid ? m_current.nLength : 0;
}

bool CFileFind::GetFolderId(FileId& id) const
{
    struct stat st;
    if (!m_pDir || fstat(dirfd(m_pDir), &st) != 0)
        return false;
    id = {st.st_dev, st.st_ino};
    return true;
}
