#pragma once

#include "CString.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A folder of its own under the temp folder, removed with everything in it
// when the object goes away. Paths given to the helpers are relative to it,
// of any length; missing parent folders are made on the way. Every helper throws
// std::system_error when the system refuses, so a fixture that could not be
// built fails the test instead of testing something else.
class CTempTree
{
public:
    CTempTree();
    ~CTempTree();
    CTempTree(const CTempTree&) = delete;
    CTempTree& operator=(const CTempTree&) = delete;

    const CString& Root() const { return m_strRoot; }
    CString Path(std::string_view relative) const;

    void MakeFolder(std::string_view relative);
    void WriteFile(std::string_view relative, std::string_view bytes);
    // A file of nSize bytes that holds zeros except the planted bytes; only
    // the planted bytes take room on disk.
    void MakeSparseFile(std::string_view relative, uint64_t nSize,
                        const std::vector<std::pair<uint64_t, char>>& planted = {});
    void MakeSymlink(std::string_view target, std::string_view relative);
    void MakeHardLink(std::string_view existing, std::string_view relative);
    void MakeFifo(std::string_view relative);
    // Removes a file, a link, or a folder with all it holds.
    void Remove(std::string_view relative);

private:
    // The folder that holds a path of the tree, open, and the path's last name.
    class CParent
    {
    public:
        CParent(int nFd, std::string strLeaf) : m_nFd(nFd), m_strLeaf(std::move(strLeaf)) {}
        ~CParent();
        CParent(const CParent&) = delete;
        CParent& operator=(const CParent&) = delete;
        int Fd() const { return m_nFd; }
        const char* Leaf() const { return m_strLeaf.c_str(); }

    private:
        int m_nFd;
        std::string m_strLeaf;
    };
    CParent OpenParent(std::string_view relative, bool bMakeFolders) const;

    CString m_strRoot;
};

// The names of a folder in the order the system lists them, without "." and
// "..": the order the walk meets them in.
std::vector<std::string> ListFolder(const CString& strFolder);

// Removes a path and all it holds; nothing when it does not exist.
void RemoveRecursively(const CString& strPath);

// The bytes of a file; empty when it cannot be read.
std::string ReadWhole(const CString& strPath);

// Bytes that differ from one seed to the next and along the file.
std::string PatternBytes(size_t nSize, unsigned nSeed);
