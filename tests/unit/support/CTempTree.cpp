#include "CTempTree.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

void Check(bool bOk, const std::string& strWhat)
{
    if (!bOk)
        throw std::system_error(errno, std::generic_category(), strWhat);
}

int RemoveOne(const char* pszPath, const struct stat*, int nFlag, FTW*)
{
    return nFlag == FTW_DP ? rmdir(pszPath) : unlink(pszPath);
}

} // namespace

CTempTree::CTempTree()
{
    const char* pszTmp = std::getenv("TMPDIR");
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

void CTempTree::MakeParents(std::string_view relative)
{
    for (size_t nSlash = relative.find('/'); nSlash != std::string_view::npos; nSlash = relative.find('/', nSlash + 1)) {
        const CString strFolder = Path(relative.substr(0, nSlash));
        Check(mkdir(strFolder.c_str(), 0700) == 0 || errno == EEXIST, "mkdir " + strFolder.str());
    }
}

void CTempTree::MakeFolder(std::string_view relative)
{
    MakeParents(relative);
    const CString strPath = Path(relative);
    Check(mkdir(strPath.c_str(), 0700) == 0 || errno == EEXIST, "mkdir " + strPath.str());
}

void CTempTree::WriteFile(std::string_view relative, std::string_view bytes)
{
    MakeParents(relative);
    const CString strPath = Path(relative);
    const int nFd = open(strPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    Check(nFd >= 0, "create " + strPath.str());
    size_t nDone = 0;
    while (nDone < bytes.size()) {
        const ssize_t nWritten = write(nFd, bytes.data() + nDone, bytes.size() - nDone);
        if (nWritten < 0) {
            close(nFd);
            Check(false, "write " + strPath.str());
        }
        nDone += static_cast<size_t>(nWritten);
    }
    close(nFd);
}

void CTempTree::MakeSparseFile(std::string_view relative, uint64_t nSize,
                               const std::vector<std::pair<uint64_t, char>>& planted)
{
    MakeParents(relative);
    const CString strPath = Path(relative);
    const int nFd = open(strPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    Check(nFd >= 0, "create " + strPath.str());
    bool bOk = ftruncate(nFd, static_cast<off_t>(nSize)) == 0;
    for (const auto& [nOffset, byte] : planted)
        bOk = bOk && pwrite(nFd, &byte, 1, static_cast<off_t>(nOffset)) == 1;
    close(nFd);
    Check(bOk, "fill " + strPath.str());
}

void CTempTree::MakeSymlink(std::string_view target, std::string_view relative)
{
    MakeParents(relative);
    const CString strPath = Path(relative);
    Check(symlink(std::string(target).c_str(), strPath.c_str()) == 0, "symlink " + strPath.str());
}

void CTempTree::MakeHardLink(std::string_view existing, std::string_view relative)
{
    MakeParents(relative);
    const CString strPath = Path(relative);
    Check(link(Path(existing).c_str(), strPath.c_str()) == 0, "link " + strPath.str());
}

void CTempTree::MakeFifo(std::string_view relative)
{
    MakeParents(relative);
    const CString strPath = Path(relative);
    Check(mkfifo(strPath.c_str(), 0600) == 0, "mkfifo " + strPath.str());
}

void CTempTree::Remove(std::string_view relative)
{
    RemoveRecursively(Path(relative));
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
    struct stat st;
    if (lstat(strPath.c_str(), &st) != 0)
        return;
    if (!S_ISDIR(st.st_mode)) {
        unlink(strPath.c_str());
        return;
    }
    nftw(strPath.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
}

std::string PatternBytes(size_t nSize, unsigned nSeed)
{
    std::string bytes(nSize, '\0');
    uint32_t nState = nSeed * 2654435761u + 12345u;
    for (char& c : bytes) {
        nState = nState * 1664525u + 1013904223u;
        c = static_cast<char>(nState >> 24);
    }
    return bytes;
}
