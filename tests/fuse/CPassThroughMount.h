#pragma once

#include "CString.h"
#include "CTempTree.h"

#include <cstddef>
#include <string>
#include <sys/types.h>

// A folder shown read-only through pairwick-test-passthrough, our own FUSE
// file system, at a mount point of its own for the life of the object: the
// helper is started by the constructor and unmounted and waited for by the
// destructor (it also ends with this process, and the mount with it).
class CPassThroughMount
{
public:
    struct Options
    {
        bool bDirectIo = false;   // every file opened with direct I/O
        bool bAsyncDirectIo = true;  // false: the kernel's synchronous direct I/O path (direct I/O only)
        size_t nMostPerRead = 0;  // each read answered with at most this many bytes (direct I/O only)
        unsigned nDelayMs = 0;    // each open and read answered only after this long
        bool bInterruptible = false;  // a delayed request gives up when its caller is interrupted
        unsigned nLatencyUs = 0;  // every answer, whatever the request, only after this long
    };

    CPassThroughMount(const CString& strSource, const Options& options);
    ~CPassThroughMount();
    CPassThroughMount(const CPassThroughMount&) = delete;
    CPassThroughMount& operator=(const CPassThroughMount&) = delete;

    // Empty once mounted; otherwise why the machine could not mount (no
    // /dev/fuse, no permission, no libfuse3 at build time), for a test to skip with.
    const std::string& Failure() const { return m_strFailure; }
    CString Path() const { return m_folders.Path("mnt"); }

private:
    bool IsMounted() const;
    std::string HelperLog() const;

    CTempTree m_folders;  // the mount point and the helper's log; outlives the mount
    pid_t m_helper = -1;
    std::string m_strFailure;
};
