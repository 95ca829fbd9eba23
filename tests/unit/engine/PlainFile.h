#pragma once

#include "CString.h"
#include "FileId.h"

#include <cstddef>
#include <stdexcept>

// A file as the pairwise procedure reads it: plain system calls of its own,
// nothing shared with the product's readers, so a fault in those cannot
// hide from the tests by blinding both sides.

// A read that failed part-way: the file opened, its bytes did not come.
class CPlainReadError : public std::runtime_error
{
public:
    CPlainReadError(const CString& strPath, int nError);
    int GetError() const { return m_nError; }

private:
    int m_nError;
};

class CPlainFile
{
public:
    // Opens the regular file strPath names, its folders one name at a time
    // (so a path of any length opens), never following a link in its own
    // name. IsOpen says whether it did.
    explicit CPlainFile(const CString& strPath);
    ~CPlainFile();
    CPlainFile(const CPlainFile&) = delete;
    CPlainFile& operator=(const CPlainFile&) = delete;

    bool IsOpen() const { return m_nFd >= 0; }
    const FileId& GetId() const { return m_id; }

    // Reads the next nCount bytes, or fewer only at the end of the file.
    // Throws CPlainReadError when the system cannot deliver them.
    size_t Read(char* pBuffer, size_t nCount);

private:
    int m_nFd = -1;
    FileId m_id;
    CString m_strPath;
};
