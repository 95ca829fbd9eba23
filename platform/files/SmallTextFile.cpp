/*
 * Reads a file or standard input whole into a string under a byte cap, through one shared read
 * loop. The path reader checks type and size by name, then the type again on the open descriptor.
 * The standard input reader passes a stop flag, which makes the loop poll before each read.
 * Refusals carry empty contents, so a caller never gets part of a text.
 */
#include "SmallTextFile.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kPollMs = 100;

SmallTextFile Refused(SmallTextFile::Outcome outcome, int nError = 0)
{
    SmallTextFile file;
    file.outcome = outcome;
    file.nError = nError;
    return file;
}

// Reads nFd to its end into file.contents, refusing more than nMost bytes.
// pEndRequested, when given, is looked at while no input is there.
SmallTextFile ReadToEnd(int nFd, size_t nMost, const std::atomic<bool>* pEndRequested)
{
    SmallTextFile file;
    char buffer[65536];
    for (;;) {
        if (pEndRequested) {
            pollfd wait{nFd, POLLIN, 0};
            const int nReady = poll(&wait, 1, kPollMs);
            // Looked at even when input is ready, so a steady stream cannot put off a cancel.
            if (pEndRequested->load(std::memory_order_relaxed))
                return Refused(SmallTextFile::Outcome::Cancelled);
            if (nReady == 0 || (nReady < 0 && errno == EINTR))
                continue;
        }
        const ssize_t nGot = read(nFd, buffer, sizeof buffer);
        if (nGot == 0)
            break;
        if (nGot < 0) {
            // EAGAIN goes back to poll when there is a flag to watch; without one nothing would
            // wait between tries, so it counts as a failure.
            if (errno == EINTR || (errno == EAGAIN && pEndRequested))
                continue;
            return Refused(SmallTextFile::Outcome::Failed, errno);
        }
        // Checked before the append, so contents never passes the cap: with nMost 100000, a first
        // read of 65536 is kept and a second one, making 131072, is refused.
        if (file.contents.size() + static_cast<size_t>(nGot) > nMost)
            return Refused(SmallTextFile::Outcome::TooLarge);
        file.contents.append(buffer, static_cast<size_t>(nGot));
    }
    file.outcome = SmallTextFile::Outcome::Read;
    return file;
}

} // namespace

SmallTextFile ReadSmallRegularFile(const char* pszPath, size_t nMost)
{
    struct stat info{};
    if (stat(pszPath, &info) != 0)
        return Refused(SmallTextFile::Outcome::Failed, errno);
    if (!S_ISREG(info.st_mode))
        return Refused(SmallTextFile::Outcome::NotRegular);
    // Spares reading a file already too large; one that grows afterwards still meets the cap in
    // ReadToEnd.
    if (static_cast<uint64_t>(info.st_size) > nMost)
        return Refused(SmallTextFile::Outcome::TooLarge);
    // Not blocking: a FIFO put in its place since cannot hold the open.
    const int nFd = open(pszPath, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (nFd < 0)
        return Refused(SmallTextFile::Outcome::Failed, errno);
    SmallTextFile file;
    // The name may have passed to another file since stat, so the type is taken again from what is
    // really open.
    if (fstat(nFd, &info) != 0)
        file = Refused(SmallTextFile::Outcome::Failed, errno);
    else if (!S_ISREG(info.st_mode))
        file = Refused(SmallTextFile::Outcome::NotRegular);
    else
        file = ReadToEnd(nFd, nMost, nullptr);
    close(nFd);
    return file;
}

SmallTextFile ReadSmallStandardInput(size_t nMost, const std::atomic<bool>& bEndRequested)
{
    return ReadToEnd(STDIN_FILENO, nMost, &bEndRequested);
}
