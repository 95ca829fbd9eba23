#pragma once

#include "CString.h"

#include <cstdio>

// A file written whole or not at all. The bytes go to a new file beside the
// target (same folder, so the same file system), which takes the target's
// name in one step once every byte is on disk. Until then the target, if it
// exists, is untouched; a write that fails leaves it as it was and removes
// the new file.
class CReplacingFile
{
public:
    explicit CReplacingFile(CString strPath);
    ~CReplacingFile();
    CReplacingFile(const CReplacingFile&) = delete;
    CReplacingFile& operator=(const CReplacingFile&) = delete;

    // Creates the new file. 0, or the system's error number.
    int Open();
    // Where the bytes go; valid between a successful Open and Commit.
    std::FILE* Stream() const { return m_pStream; }
    // Flushes, syncs and closes the new file, then gives it the target's
    // name. 0, or the error number of the step that failed (the new file is
    // then gone and the target untouched).
    int Commit();

private:
    void Discard();

    CString m_strPath;
    CString m_strTempPath;
    std::FILE* m_pStream = nullptr;
};
