#include "FreedesktopTrash.h"

#include "FreedesktopTrashMounts.h"
#include "SystemCalls.h"
#include "TrashInfo.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Closes a descriptor on every way out.
class CDescriptor
{
public:
    explicit CDescriptor(int nFd = -1) : m_nFd(nFd) {}
    ~CDescriptor()
    {
        if (m_nFd >= 0)
            close(m_nFd);
    }
    CDescriptor(const CDescriptor&) = delete;
    CDescriptor& operator=(const CDescriptor&) = delete;
    int Get() const { return m_nFd; }

private:
    int m_nFd;
};

// The path the system holds for an open folder: what was opened, wherever
// links or relative names pointed on the way.
bool FolderPathOfDescriptor(int nFd, CString& strPath)
{
    char szLink[64];
    std::snprintf(szLink, sizeof szLink, "/proc/self/fd/%d", nFd);
    std::string path(PATH_MAX, '\0');
    for (;;) {
        const ssize_t nLength = readlink(szLink, path.data(), path.size());
        if (nLength < 0)
            return false;
        if (static_cast<size_t>(nLength) < path.size()) {
            path.resize(static_cast<size_t>(nLength));
            break;
        }
        path.resize(path.size() * 2);
    }
    if (path.empty() || path[0] != '/')
        return false;
    strPath = CString(std::move(path));
    return true;
}

CString Join(const CString& strFolder, std::string_view name)
{
    CString strPath = strFolder;
    if (strPath.view().empty() || strPath.view().back() != '/')
        strPath += "/";
    strPath += name;
    return strPath;
}

std::string_view ParentOf(std::string_view path)
{
    const size_t nSlash = path.rfind('/');
    return nSlash == 0 || nSlash == std::string_view::npos ? std::string_view("/") : path.substr(0, nSlash);
}

// Makes the folder and any missing folder above it, new ones private.
int MakeFolders(const CString& strPath)
{
    if (mkdir(strPath.c_str(), 0700) == 0)
        return 0;
    if (errno == EEXIST)
        return 0;
    if (errno != ENOENT)
        return errno;
    const std::string_view parent = ParentOf(strPath.view());
    if (parent == strPath.view())
        return ENOENT;
    if (const int nError = MakeFolders(CString(parent)); nError != 0)
        return nError;
    return mkdir(strPath.c_str(), 0700) == 0 || errno == EEXIST ? 0 : errno;
}

// A folder of the trash that must be ours: a real folder (no link), owned
// by this user. Made when missing.
int MakeOwnFolder(const CString& strPath)
{
    if (mkdir(strPath.c_str(), 0700) != 0 && errno != EEXIST)
        return errno;
    struct stat st;
    if (sys::FstatAt(AT_FDCWD, strPath.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    if (S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode))
        return ENOTDIR;
    if (st.st_uid != geteuid())
        return EPERM;
    return 0;
}

// The administrator's shared trash: usable only as a real folder with the
// sticky bit, so users cannot remove each other's folders in it.
bool IsSharedTrashUsable(const CString& strPath)
{
    struct stat st;
    return sys::FstatAt(AT_FDCWD, strPath.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)
        && (st.st_mode & S_ISVTX) != 0;
}

// rename that never replaces what is at the target; where the file system
// cannot promise that, the target is checked to be free just before.
int RenameNoReplace(int nFromFd, const char* pszFrom, int nToFd, const char* pszTo)
{
    if (renameat2(nFromFd, pszFrom, nToFd, pszTo, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    struct stat st;
    if (sys::FstatAt(nToFd, pszTo, &st, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;
    return renameat(nFromFd, pszFrom, nToFd, pszTo) == 0 ? 0 : errno;
}

} // namespace

CString CFreedesktopTrash::UserDataFolder()
{
    if (const char* pszData = std::getenv("XDG_DATA_HOME"); pszData && pszData[0] == '/')
        return CString(pszData);
    const char* pszHome = std::getenv("HOME");
    if (!pszHome || pszHome[0] != '/') {
        const passwd* pUser = getpwuid(geteuid());
        pszHome = pUser ? pUser->pw_dir : "/";
    }
    return Join(CString(pszHome), ".local/share");
}

CFreedesktopTrash::CFreedesktopTrash(CString strDataFolder) : m_strDataFolder(std::move(strDataFolder)) {}

CString CFreedesktopTrash::HomeTrashFolder() const
{
    return Join(m_strDataFolder, "Trash");
}

std::optional<CFreedesktopTrash::Trash> CFreedesktopTrash::FindTrash(const CTrashMounts& mounts,
                                                                     const CString& strFileFolder, int& nError,
                                                                     CString& strTried)
{
    // The home trash serves the mount it lies on.
    const CString strHome = HomeTrashFolder();
    const int nHomeError = MakeFolders(strHome);
    if (nHomeError == 0 && mounts.IsOnFileMount(AT_FDCWD, strHome.c_str(), 0))
        return Trash{strHome, CString()};
    if (nHomeError != 0 && mounts.IsOnFileMount(AT_FDCWD, m_strDataFolder.c_str(), 0)) {
        strTried = strHome;
        nError = nHomeError;
        return std::nullopt;
    }

    const CString strTop = mounts.TopOf(strFileFolder);
    const CString strUid = CString::Formatted("%u", static_cast<unsigned>(geteuid()));
    const CString strShared = Join(strTop, ".Trash");
    if (IsSharedTrashUsable(strShared)) {
        const CString strOwn = Join(strShared, strUid.view());
        if (MakeOwnFolder(strOwn) == 0)
            return Trash{strOwn, strTop};
    }
    strTried = Join(strTop, CString::Formatted(".Trash-%s", strUid.c_str()).view());
    nError = MakeOwnFolder(strTried);
    if (nError != 0)
        return std::nullopt;
    return Trash{strTried, strTop};
}

CFreedesktopTrash::~CFreedesktopTrash()
{
    SyncDeferred();
}

CFreedesktopTrash& CFreedesktopTrash::operator=(CFreedesktopTrash&& other) noexcept
{
    if (this != &other) {
        SyncDeferred();
        m_strDataFolder = std::move(other.m_strDataFolder);
        m_nextAttempt = std::move(other.m_nextAttempt);
        m_bDeferSyncs = other.m_bDeferSyncs;
        m_unsynced = std::move(other.m_unsynced);
        other.m_unsynced.clear();
    }
    return *this;
}

int CFreedesktopTrash::SyncDeferred()
{
    int nError = 0;
    for (const auto& [folder, nFd] : m_unsynced) {
        if (nFd >= 0 && syncfs(nFd) != 0 && nError == 0)
            nError = errno;
        if (nFd >= 0)
            close(nFd);
    }
    m_unsynced.clear();
    return nError;
}

TrashMove CFreedesktopTrash::Move(int nFolderFd, const char* pszName, const FileId& id)
{
    TrashMove result;
    CString strFolder;
    if (!FolderPathOfDescriptor(nFolderFd, strFolder)) {
        result.nError = errno != 0 ? errno : ENOENT;
        return result;
    }
    const CTrashMounts mounts(nFolderFd, id.dev);
    std::optional<Trash> trash = FindTrash(mounts, strFolder, result.nError, result.strTrashFolder);
    if (!trash)
        return result;
    result.strTrashFolder = trash->strFolder;

    const CString strFiles = Join(trash->strFolder, "files");
    const CString strInfo = Join(trash->strFolder, "info");
    for (const CString* pFolder : {&strFiles, &strInfo})
        if (mkdir(pFolder->c_str(), 0700) != 0 && errno != EEXIST) {
            result.nError = errno;
            return result;
        }
    const CDescriptor filesFd(sys::OpenAt(AT_FDCWD, strFiles.c_str(), kFolderFlags));
    const CDescriptor infoFd(sys::OpenAt(AT_FDCWD, strInfo.c_str(), kFolderFlags));
    struct stat st;
    if (filesFd.Get() < 0 || infoFd.Get() < 0 || fstat(filesFd.Get(), &st) != 0) {
        result.nError = errno;
        return result;
    }
    // Only a rename within one mount is free of copying.
    if (st.st_dev != id.dev || !mounts.IsOnFileMount(filesFd.Get(), "", AT_EMPTY_PATH)) {
        result.nError = EXDEV;
        return result;
    }

    // The home trash names the file by its full path; a mount's trash by its
    // path below the mount's top, so it stays right wherever it is mounted.
    const CString strOriginal = Join(strFolder, pszName);
    std::string_view infoPath = strOriginal.view();
    if (!trash->strTopFolder.IsEmpty() && trash->strTopFolder.view() != "/")
        infoPath.remove_prefix(trash->strTopFolder.GetLength() + 1);
    else if (!trash->strTopFolder.IsEmpty())
        infoPath.remove_prefix(1);
    const CString strInfoText = TrashInfoText(infoPath);

    // Many copies of one name go to one trash in a clean-up: each starts
    // where the last one of its name ended.
    int& nNextAttempt = m_nextAttempt[strInfo.str() + '/' + pszName];
    int nAttempt = nNextAttempt;
    const std::string trashName =
        WriteTrashInfo(infoFd.Get(), filesFd.Get(), pszName, strInfoText, !m_bDeferSyncs, nAttempt, result.nError);
    if (trashName.empty())
        return result;
    nNextAttempt = nAttempt + 1;
    if (m_bDeferSyncs && !m_unsynced.count(strInfo.str()))
        m_unsynced[strInfo.str()] = fcntl(infoFd.Get(), F_DUPFD_CLOEXEC, 0);
    const std::string infoName = trashName + std::string(kTrashInfoSuffix);
    if (const int nError = RenameNoReplace(nFolderFd, pszName, filesFd.Get(), trashName.c_str()); nError != 0) {
        unlinkat(infoFd.Get(), infoName.c_str(), 0);
        result.nError = nError;
        return result;
    }
    result.strTrashedPath = Join(strFiles, trashName);

    // Whatever the name held at the moment of the rename is what moved.
    if (sys::FstatAt(filesFd.Get(), trashName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0
        && FileId{st.st_dev, st.st_ino} == id) {
        result.status = TrashStatus::Moved;
        return result;
    }
    result.status = TrashStatus::NotTheFile;
    if (RenameNoReplace(filesFd.Get(), trashName.c_str(), nFolderFd, pszName) == 0) {
        unlinkat(infoFd.Get(), infoName.c_str(), 0);
        result.strTrashedPath.Empty();
    }
    return result;
}
