/*
 * Lists a folder's entries, or looks up the one entry a path names, keeping one match in hand
 * beyond the current one. A start (FindAllIn or FindFile) clears the old search and fills
 * m_pending; FindNextFile moves it to m_current, which the getters read, and fetches its
 * successor, so the return value can tell whether another follows. Entries come from the directory
 * stream either singly or through m_ahead, a batch examined together. A start must succeed and
 * FindNextFile be called once before the getters describe a match.
 */
#include "CFileFind.h"

#include "FolderDescriptor.h"
#include "SystemCalls.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool IsDotsName(const char* pszName)
{
    return pszName[0] == '.' && (pszName[1] == '\0' || (pszName[1] == '.' && pszName[2] == '\0'));
}

// Trailing slashes go first, so "/a/b//" gives "b"; the size test keeps a path of slashes alone as
// "/" rather than empty.
std::string_view BaseName(std::string_view path)
{
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    const size_t nSlash = path.rfind('/');
    return nSlash == std::string_view::npos || path.size() == 1 ? path : path.substr(nSlash + 1);
}

// stat() for a path of any length: one the system cannot take whole is
// looked up from its folder, opened a stretch at a time.
int StatAnyLength(const CString& strPath, struct stat& st)
{
    // PATH_MAX counts the terminating null, so a path of exactly that length already takes the
    // long way.
    if (strPath.GetLength() < PATH_MAX)
        return sys::FstatAt(AT_FDCWD, strPath.c_str(), &st, 0) == 0 ? 0 : errno;
    std::string_view path = strPath.view();
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    const size_t nSlash = path.rfind('/');
    if (nSlash == std::string_view::npos)
        return ENAMETOOLONG;
    int nError = 0;
    // The slash stays on the folder part: for "/name" that leaves "/", not an empty path.
    const int nDirFd = OpenFolderPath(CString(path.substr(0, nSlash + 1)), nError);
    if (nDirFd < 0)
        return nError;
    const CString strBase(path.substr(nSlash + 1));
    // errno is saved before the descriptor is closed, since closing may change it.
    const int nResult = sys::FstatAt(nDirFd, strBase.c_str(), &st, 0) == 0 ? 0 : errno;
    CloseDescriptor(nDirFd);
    return nResult;
}

} // namespace

CFileFind::~CFileFind()
{
    Close();
}

// Each start calls this first, so nothing of an earlier search shows through. closedir also closes
// the descriptor the stream took over. m_folderId keeps its old value, which m_bHasFolderId
// guards; the examiner and the owner's question survive for the next search.
void CFileFind::Close()
{
    if (m_pDir)
        closedir(m_pDir);
    m_pDir = nullptr;
    m_bHasFolderId = false;
    m_current = {};
    m_pending = {};
    m_nError = 0;
    m_bManyAtOnce = false;
    m_ahead.clear();
    m_nNextAhead = 0;
    m_bListed = false;
}

bool CFileFind::FindAllIn(int nFolderFd)
{
    Close();
    // The folder's own descriptor may only name it; listing needs one that
    // reads it, and the directory stream takes that one over.
    const int nListFd = sys::OpenAt(nFolderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (nListFd < 0) {
        m_nError = errno;
        return false;
    }
    m_pDir = sys::OpenDirectoryStream(nListFd);
    if (!m_pDir) {
        m_nError = errno;
        return false;
    }
    m_bHasFolderId = GetDescriptorId(nListFd, m_folderId);
    // Must follow GetDescriptorId, as the answer depends on the folder's device.
    m_bManyAtOnce = ExaminesManyAtOnce();
    if (!ReadNextFromFolder(m_pending)) {
        // Close zeroes m_nError, so the reason is carried across it.
        const int nError = m_nError;
        Close();
        m_nError = nError;
        return false;
    }
    return true;
}

bool CFileFind::FindAllIn(const CString& strFolder)
{
    Close();
    int nError = 0;
    const int nFd = OpenFolderPath(strFolder, nError);
    if (nFd < 0) {
        m_nError = nError;
        return false;
    }
    const bool bStarted = FindAllIn(nFd);
    CloseDescriptor(nFd);
    return bStarted;
}

bool CFileFind::FindFile(const CString& strPath)
{
    Close();
    if (strPath.IsEmpty()) {
        m_nError = ENOENT;
        return false;
    }
    struct stat st;
    m_nError = StatAnyLength(strPath, st);
    if (m_nError != 0)
        return false;
    m_pending.strName = CString(BaseName(strPath.view()));
    m_pending.bValid = true;
    m_pending.bDirectory = S_ISDIR(st.st_mode);
    m_pending.nLength = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
    if (S_ISREG(st.st_mode))
        m_pending.id = {st.st_dev, st.st_ino};
    return true;
}

// With entries a and b: the first call makes a current and returns true, the second makes b
// current and returns false, a third clears the current match. A failed read leaves m_pending
// invalid, which ends the loop.
bool CFileFind::FindNextFile()
{
    if (!m_pending.bValid) {
        m_current = {};
        return false;
    }
    m_current = std::move(m_pending);
    m_pending = {};
    if (m_pDir)
        ReadNextFromFolder(m_pending);
    return m_pending.bValid;
}

bool CFileFind::ExaminesManyAtOnce()
{
    return m_manyAtOnce && m_bHasFolderId && m_manyAtOnce(m_folderId.dev, dirfd(m_pDir));
}

// False at the end of the folder, and when reading it fails (m_nError).
bool CFileFind::ReadNextFromFolder(Match& match)
{
    if (m_bManyAtOnce) {
        if (m_nNextAhead == m_ahead.size() && !ReadAhead())
            return false;
        match = std::move(m_ahead[m_nNextAhead++]);
        return true;
    }
    const dirent* pEntry = sys::ReadDirectory(m_pDir);
    if (!pEntry) {
        m_nError = errno;
        return false;
    }
    if (NeedsExamining(*pEntry, match)) {
        EntryExamination examined;
        CEntryExaminer::ExamineOne(dirfd(m_pDir), pEntry->d_name, examined);
        Take(examined, match);
    }
    return true;
}

// Reads up to a ring's worth of entries and examines those that need it
// together. False when none was left to read.
bool CFileFind::ReadAhead()
{
    m_ahead.clear();
    m_nNextAhead = 0;
    std::vector<size_t> toExamine;
    while (!m_bListed && m_ahead.size() < CEntryExaminer::kMostAtOnce) {
        const dirent* pEntry = sys::ReadDirectory(m_pDir);
        if (!pEntry) {
            // An error may be recorded here while entries read before it still wait in m_ahead;
            // they are handed out first. m_bListed keeps the stream from being read again, so the
            // next call finds nothing and returns false.
            m_nError = errno;
            m_bListed = true;
            break;
        }
        if (NeedsExamining(*pEntry, m_ahead.emplace_back()))
            toExamine.push_back(m_ahead.size() - 1);
    }
    // Pointers are taken only once m_ahead has stopped growing, because growth may move the
    // strings. toExamine maps answers back: for ".", "..", "x" it holds just 2, so examined[0]
    // belongs to m_ahead[2].
    std::vector<const char*> names;
    for (const size_t nIndex : toExamine)
        names.push_back(m_ahead[nIndex].strName.c_str());
    std::vector<EntryExamination> examined(names.size());
    m_examiner.ExamineMany(dirfd(m_pDir), names, examined);
    for (size_t i = 0; i < toExamine.size(); ++i)
        Take(examined[i], m_ahead[toExamine[i]]);
    return !m_ahead.empty();
}

// Fills in what the listing itself tells; true when the entry must be
// examined to know the rest.
bool CFileFind::NeedsExamining(const dirent& entry, Match& match) const
{
    match.strName = CString(entry.d_name);
    match.bValid = true;
    if (IsDotsName(entry.d_name)) {
        match.bDots = true;
        match.bDirectory = true;
        return false;
    }
    if (entry.d_type == DT_DIR) {
        match.bDirectory = true;
        return false;
    }
    // Files need their size and identity, links their target's kind, and a file system may leave
    // d_type unknown.
    return true;
}

void CFileFind::Take(const EntryExamination& examined, Match& match)
{
    match.nError = examined.nError;
    match.bDirectory = examined.bDirectory;
    match.bLink = examined.bLink;
    match.nLength = examined.nLength;
    match.id = examined.id;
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

bool CFileFind::IsLink() const
{
    return m_current.bValid && m_current.bLink;
}

uint64_t CFileFind::GetLength() const
{
    return m_current.bValid ? m_current.nLength : 0;
}

const FileId& CFileFind::GetFileId() const
{
    static const FileId kNone;
    return m_current.bValid ? m_current.id : kNone;
}

int CFileFind::GetMatchError() const
{
    return m_current.bValid ? m_current.nError : 0;
}

bool CFileFind::GetFolderId(FileId& id) const
{
    // A single-entry search has no stream; a listing keeps its own open past the last entry, until
    // Close.
    if (!m_pDir || !m_bHasFolderId)
        return false;
    id = m_folderId;
    return true;
}
