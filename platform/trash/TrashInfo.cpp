#include "TrashInfo.h"

#include "SystemCalls.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

CString DeletionDateNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char szDate[32];
    std::strftime(szDate, sizeof szDate, "%Y-%m-%dT%H:%M:%S", &local);
    return CString(szDate);
}

// The name a file takes in the trash: its own, or with a number before its
// extension when the trash holds that name already. Cut short, at a
// character boundary, when the .trashinfo name would be too long.
std::string CandidateName(std::string_view name, int nAttempt)
{
    std::string_view stem = name;
    std::string_view extension;
    const size_t nDot = name.rfind('.');
    if (nDot != std::string_view::npos && nDot > 0) {
        stem = name.substr(0, nDot);
        extension = name.substr(nDot);
    }
    const std::string number = nAttempt == 0 ? std::string() : "." + std::to_string(nAttempt + 1);
    const size_t nRoom = NAME_MAX - kTrashInfoSuffix.size() - number.size();
    if (stem.size() + extension.size() > nRoom) {
        if (extension.size() > nRoom / 2)
            extension = {};
        size_t nStem = std::min(stem.size(), nRoom - extension.size());
        while (nStem > 0 && (static_cast<unsigned char>(stem[nStem]) & 0xC0) == 0x80)
            --nStem;
        stem = stem.substr(0, nStem);
    }
    return std::string(stem) + number + std::string(extension);
}

bool WriteAll(int nFd, std::string_view text)
{
    while (!text.empty()) {
        const ssize_t nWritten = write(nFd, text.data(), text.size());
        if (nWritten < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        text.remove_prefix(static_cast<size_t>(nWritten));
    }
    return true;
}

// The attempts tried in turn from the first one likely free: a few one by
// one, then further and further apart, so that a trash already holding
// thousands of one name takes a few tries, not thousands.
constexpr int kAttemptsOneByOne = 8;
constexpr int kAttempts = kAttemptsOneByOne + 21;

int NthAttempt(int nFirst, int i)
{
    return i < kAttemptsOneByOne ? nFirst + i : nFirst + (kAttemptsOneByOne << (i - kAttemptsOneByOne));
}

} // namespace

std::string WriteTrashInfo(int nInfoFd, int nFilesFd, std::string_view name, const CString& strInfoText, bool bSync,
                           int& nAttempt, int& nError)
{
    const int nFirst = nAttempt;
    for (int i = 0; i < kAttempts; ++i) {
        nAttempt = NthAttempt(nFirst, i);
        const std::string candidate = CandidateName(name, nAttempt);
        const std::string infoName = candidate + std::string(kTrashInfoSuffix);
        const int nFd = sys::OpenAt(nInfoFd, infoName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (nFd < 0) {
            if (errno == EEXIST)
                continue;
            nError = errno;
            return {};
        }
        // A file left in files/ without its info (by a crash) keeps its name too.
        struct stat st;
        if (sys::FstatAt(nFilesFd, candidate.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            close(nFd);
            unlinkat(nInfoFd, infoName.c_str(), 0);
            continue;
        }
        const bool bWritten = WriteAll(nFd, strInfoText.view()) && (!bSync || fsync(nFd) == 0);
        nError = bWritten ? 0 : errno;
        if (close(nFd) != 0 && nError == 0)
            nError = errno;
        if (nError != 0) {
            unlinkat(nInfoFd, infoName.c_str(), 0);
            return {};
        }
        return candidate;
    }
    nError = EEXIST;
    return {};
}

CString TrashInfoPathText(std::string_view path)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    CString strText;
    std::string text;
    text.reserve(path.size());
    for (const char ch : path) {
        const auto byte = static_cast<unsigned char>(ch);
        const bool bPlain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9')
            || ch == '/' || ch == '-' || ch == '_' || ch == '.' || ch == '~';
        if (bPlain) {
            text += ch;
        } else {
            text += '%';
            text += kHex[byte >> 4];
            text += kHex[byte & 0xF];
        }
    }
    return CString(std::move(text));
}

CString TrashInfoText(std::string_view path)
{
    CString strText("[Trash Info]\nPath=");
    strText += TrashInfoPathText(path).view();
    strText += "\nDeletionDate=";
    strText += DeletionDateNow().view();
    strText += "\n";
    return strText;
}
