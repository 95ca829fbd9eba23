/*
 * Builds and tears down scratch folder trees for tests. OpenParent walks down from the root one
 * folder at a time and hands back the open parent plus the last name; the making helpers and
 * Remove then act on that pair through the *at system calls. Check turns a failed call's errno
 * into an exception, while RemoveAt passes over failed calls, so the destructor's clean-up does
 * not throw on them.
 */
#include "CTempTree.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

// Reads errno, so it has to follow the call it judges with nothing in between that could change
// it.
void Check(bool bOk, const std::string& strWhat)
{
    if (!bOk)
        throw std::system_error(errno, std::generic_category(), strWhat);
}

// Removes a name in a folder, and everything below it when it is a
// folder; relative to the folder, so depth sets no limit.
void RemoveAt(int nDirFd, const char* pszName)
{
    struct stat st;
    // A name that is already gone ends here quietly. A symlink is examined itself and so unlinked,
    // never followed.
    if (fstatat(nDirFd, pszName, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    if (!S_ISDIR(st.st_mode)) {
        unlinkat(nDirFd, pszName, 0);
        return;
    }
    const int nFd = openat(nDirFd, pszName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (nFd >= 0) {
        // Names are gathered before the first removal, because POSIX leaves open whether readdir
        // still returns entries removed during the scan.
        std::vector<std::string> names;
        if (DIR* pDir = fdopendir(nFd)) {
            while (const dirent* pEntry = readdir(pDir)) {
                const std::string_view name = pEntry->d_name;
                if (name != "." && name != "..")
                    names.emplace_back(name);
            }
            for (const std::string& strName : names)
                RemoveAt(dirfd(pDir), strName.c_str());
            // closedir also closes nFd, which the stream took over; only when fdopendir fails is
            // it still ours to close.
            closedir(pDir);
        } else {
            close(nFd);
        }
    }
    unlinkat(nDirFd, pszName, AT_REMOVEDIR);
}

} // namespace

CTempTree::CTempTree()
{
    const char* pszTmp = std::getenv("TMPDIR");
    // TMPDIR counts only when it is an absolute path. mkdtemp overwrites the six X in this buffer,
    // so the string afterwards holds the real path.
    std::string strTemplate = std::string(pszTmp && pszTmp[0] == '/' ? pszTmp : "/tmp") + "/pairwick-test-XXXXXX";
    Check(mkdtemp(strTemplate.data()) != nullptr, "mkdtemp");
    m_strRoot = CString(strTemplate);
}

CTempTree::~CTempTree()
{
    RemoveRecursively(m_strRoot);
}

CString CTempTree::Path(std::string_view relative) const
{
    CString strPath = m_strRoot;
    if (!relative.empty()) {
        strPath += "/";
        strPath += relative;
    }
    return strPath;
}

// Folders are made and opened one name at a time, each relative to the one
// above, so a fixture may nest far deeper than a path can reach.
CTempTree::CParent CTempTree::OpenParent(std::string_view relative, bool bMakeFolders) const
{
    int nFd = open(m_strRoot.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    Check(nFd >= 0, "open " + m_strRoot.str());
    size_t nStart = 0;
    // For "a/b/c" the passes take "a" (nStart becomes 2) and "b" (nStart becomes 4), leaving "c"
    // as the leaf. A path without a slash skips the loop, and its parent is the root.
    for (size_t nSlash = relative.find('/'); nSlash != std::string_view::npos; nSlash = relative.find('/', nStart)) {
        const std::string strPart(relative.substr(nStart, nSlash - nStart));
        if (bMakeFolders)
            Check(mkdirat(nFd, strPart.c_str(), 0700) == 0 || errno == EEXIST, "mkdir " + strPart);
        const int nNext = openat(nFd, strPart.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        // close may change errno, and the Check below has to report the openat error.
        const int nError = errno;
        close(nFd);
        errno = nError;
        Check(nNext >= 0, "open " + strPart);
        nFd = nNext;
        nStart = nSlash + 1;
    }
    return CParent(nFd, std::string(relative.substr(nStart)));
}

CTempTree::CParent::~CParent()
{
    if (m_nFd >= 0)
        close(m_nFd);
}

void CTempTree::MakeFolder(std::string_view relative)
{
    const CParent parent = OpenParent(relative, true);
    Check(mkdirat(parent.Fd(), parent.Leaf(), 0700) == 0 || errno == EEXIST, "mkdir " + std::string(relative));
}

void CTempTree::WriteFile(std::string_view relative, std::string_view bytes)
{
    const CParent parent = OpenParent(relative, true);
    const std::string strPath(relative);
    const int nFd = openat(parent.Fd(), parent.Leaf(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    Check(nFd >= 0, "create " + strPath);
    size_t nDone = 0;
    // write may take fewer bytes than asked, so the loop resumes at nDone until all are out.
    while (nDone < bytes.size()) {
        const ssize_t nWritten = write(nFd, bytes.data() + nDone, bytes.size() - nDone);
        if (nWritten < 0) {
            close(nFd);
            Check(false, "write " + strPath);
        }
        nDone += static_cast<size_t>(nWritten);
    }
    close(nFd);
}

void CTempTree::MakeSparseFile(std::string_view relative, uint64_t nSize,
                               const std::vector<std::pair<uint64_t, char>>& planted)
{
    const CParent parent = OpenParent(relative, true);
    const std::string strPath(relative);
    const int nFd = openat(parent.Fd(), parent.Leaf(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    Check(nFd >= 0, "create " + strPath);
    bool bOk = ftruncate(nFd, static_cast<off_t>(nSize)) == 0;
    for (const auto& [nOffset, byte] : planted)
        bOk = bOk && pwrite(nFd, &byte, 1, static_cast<off_t>(nOffset)) == 1;
    close(nFd);
    Check(bOk, "fill " + strPath);
}

void CTempTree::MakeSymlink(std::string_view target, std::string_view relative)
{
    const CParent parent = OpenParent(relative, true);
    Check(symlinkat(std::string(target).c_str(), parent.Fd(), parent.Leaf()) == 0, "symlink " + std::string(relative));
}

void CTempTree::MakeHardLink(std::string_view existing, std::string_view relative)
{
    // The existing file's folders are not made, so a mistyped path throws instead of leaving stray
    // folders.
    const CParent from = OpenParent(existing, false);
    const CParent parent = OpenParent(relative, true);
    Check(linkat(from.Fd(), from.Leaf(), parent.Fd(), parent.Leaf(), 0) == 0, "link " + std::string(relative));
}

void CTempTree::MakeFifo(std::string_view relative)
{
    const CParent parent = OpenParent(relative, true);
    Check(mkfifoat(parent.Fd(), parent.Leaf(), 0600) == 0, "mkfifo " + std::string(relative));
}

void CTempTree::Remove(std::string_view relative)
{
    // A missing parent folder throws here, whereas a missing last name is passed over by RemoveAt.
    const CParent parent = OpenParent(relative, false);
    RemoveAt(parent.Fd(), parent.Leaf());
}

std::vector<std::string> ListFolder(const CString& strFolder)
{
    std::vector<std::string> names;
    DIR* pDir = opendir(strFolder.c_str());
    Check(pDir != nullptr, "opendir " + strFolder.str());
    while (const dirent* pEntry = readdir(pDir)) {
        const std::string_view name = pEntry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    closedir(pDir);
    return names;
}

void RemoveRecursively(const CString& strPath)
{
    RemoveAt(AT_FDCWD, strPath.c_str());
}

std::string PatternBytes(size_t nSize, unsigned nSeed)
{
    std::string bytes(nSize, '\0');
    uint32_t nState = nSeed * 2654435761u + 12345u;
    for (char& c : bytes) {
        nState = nState * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator repeat quickly; the
        // lowest merely alternates. With seed 0 the state goes from 12345 to 87628868, which gives
        // 5 as the first byte.
        c = static_cast<char>(nState >> 24);
    }
    return bytes;
}

std::string ReadWhole(const CString& strPath)
{
    std::ifstream in(strPath.str(), std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}
