/*
 * Starts the file system helper as a child process and learns that its mount is up by polling the
 * mount point, not from a message. A mount that cannot be made leaves its reason in m_strFailure,
 * and m_helper tells the destructor whether there is still a child to stop. The helper's output
 * goes to a log beside the mount point, which completes the failure messages once the helper has
 * been started.
 */
#include "CPassThroughMount.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr auto kMountWait = std::chrono::seconds(10);

// Waits for the process to end, at most nWait; true when it did.
bool WaitFor(pid_t pid, std::chrono::milliseconds nWait)
{
    const auto deadline = std::chrono::steady_clock::now() + nWait;
    for (;;) {
        // WNOHANG makes waitpid return 0 while the child still runs. An error other than EINTR,
        // such as ECHILD, means there is nothing left to wait for and counts as ended.
        const pid_t nDone = waitpid(pid, nullptr, WNOHANG);
        if (nDone == pid || (nDone < 0 && errno != EINTR))
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

} // namespace

CPassThroughMount::CPassThroughMount(const CString& strSource, const Options& options)
{
#ifndef PAIRWICK_PASSTHROUGH_PATH
    (void)strSource;
    (void)options;
    m_strFailure = "built without libfuse3: no FUSE file system to mount";
#else
    if (access("/dev/fuse", F_OK) != 0) {
        m_strFailure = "no /dev/fuse on this machine";
        return;
    }
    if (access("/dev/fuse", R_OK | W_OK) != 0) {
        m_strFailure = std::string("no permission to use /dev/fuse: ") + std::strerror(errno);
        return;
    }
    m_folders.MakeFolder("mnt");
    const CString strLog = m_folders.Path("helper.log");
    std::vector<std::string> args = {PAIRWICK_PASSTHROUGH_PATH};
    if (options.bDirectIo)
        args.push_back("--direct-io");
    // The helper refuses this option without --direct-io and exits with 2, which then shows up in
    // Failure().
    if (!options.bAsyncDirectIo)
        args.push_back("--no-async-dio");
    if (options.nMostPerRead != 0)
        args.push_back("--most-per-read=" + std::to_string(options.nMostPerRead));
    if (options.nDelayMs != 0)
        args.push_back("--delay-ms=" + std::to_string(options.nDelayMs));
    if (options.bInterruptible)
        args.push_back("--interruptible");
    if (options.nLatencyUs != 0)
        args.push_back("--latency-us=" + std::to_string(options.nLatencyUs));
    args.push_back(strSource.str());
    args.push_back(Path().str());
    // The pointers lead into the strings of args, so args must not change between here and execv.
    std::vector<char*> argv;
    for (std::string& strArg : args)
        argv.push_back(strArg.data());
    argv.push_back(nullptr);

    // Taken before the fork: prctl only covers a parent that dies after the call, so the child
    // compares getppid() with this to notice one that died earlier.
    const pid_t parent = getpid();
    m_helper = fork();
    if (m_helper == 0) {
        // Goes with the test if the test dies first; auto_unmount then
        // takes the mount away.
        if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != parent)
            _exit(120);
        const int nLog = open(strLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (nLog < 0 || dup2(nLog, STDOUT_FILENO) < 0 || dup2(nLog, STDERR_FILENO) < 0)
            _exit(121);
        execv(argv[0], argv.data());
        _exit(122);
    }
    if (m_helper < 0) {
        m_strFailure = std::string("cannot start the file system helper: ") + std::strerror(errno);
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + kMountWait;
    while (!IsMounted()) {
        int nStatus = 0;
        // A helper that ended without mounting is reaped here. Setting m_helper to -1 keeps the
        // destructor from signalling a pid the system may have given to another process.
        if (waitpid(m_helper, &nStatus, WNOHANG) == m_helper) {
            m_helper = -1;
            m_strFailure = "the FUSE file system could not be mounted (exit status "
                           + std::to_string(WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1) + "): " + HelperLog();
            return;
        }
        // The helper still runs in this case, so m_helper keeps its pid and the destructor stops
        // it.
        if (std::chrono::steady_clock::now() >= deadline) {
            m_strFailure = "the FUSE file system was not mounted within 10 s: " + HelperLog();
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
#endif
}

CPassThroughMount::~CPassThroughMount()
{
    // Covers a helper never started, a failed fork and one already reaped. Passing -1 on to kill
    // would signal every process this one may signal.
    if (m_helper <= 0)
        return;
    // libfuse unmounts and ends on SIGTERM; a helper that does not is
    // killed, and its mount (auto_unmount aside) detached.
    kill(m_helper, SIGTERM);
    if (!WaitFor(m_helper, std::chrono::seconds(10))) {
        kill(m_helper, SIGKILL);
        WaitFor(m_helper, std::chrono::seconds(10));
    }
    if (IsMounted())
        umount2(Path().c_str(), MNT_DETACH);
}

// The mount point is on a device of its own once mounted.
bool CPassThroughMount::IsMounted() const
{
    struct stat mountPoint{};
    struct stat parent{};
    if (stat(m_folders.Root().c_str(), &parent) != 0)
        return false;
    if (stat(Path().c_str(), &mountPoint) != 0)
        return errno == ENOTCONN;  // mounted, its helper gone
    return mountPoint.st_dev != parent.st_dev;
}

std::string CPassThroughMount::HelperLog() const
{
    std::ifstream in(m_folders.Path("helper.log").c_str());
    std::ostringstream text;
    // An empty log sets the fail bit on text, but str() still returns an empty string, which the
    // last line replaces with a placeholder.
    text << in.rdbuf();
    std::string strLog = text.str();
    while (!strLog.empty() && strLog.back() == '\n')
        strLog.pop_back();
    return strLog.empty() ? "(it said nothing)" : strLog;
}
