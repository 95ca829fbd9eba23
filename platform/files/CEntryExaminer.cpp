#include "CEntryExaminer.h"

#include "LeftToTheSystem.h"
#include "SystemCalls.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <vector>

namespace {

std::atomic<bool> g_bAllowed{true};

void TakeKind(mode_t nMode, dev_t nDevice, ino_t nInode, uint64_t nSize, EntryExamination& result)
{
    if (S_ISREG(nMode)) {
        result.nLength = nSize;
        result.id = {nDevice, nInode};
    } else if (S_ISDIR(nMode)) {
        result.bDirectory = true;
    } else if (S_ISLNK(nMode)) {
        result.bLink = true;
    }
}

// Whether a link leads to a folder: it is walked as one only then.
bool LeadsToFolder(int nFolderFd, const char* pszName)
{
    struct stat target;
    return fstatat(nFolderFd, pszName, &target, 0) == 0 && S_ISDIR(target.st_mode);
}

} // namespace

void CEntryExaminer::Allow(bool bAllowed)
{
    g_bAllowed = bAllowed;
}

void CEntryExaminer::ExamineOne(int nFolderFd, const char* pszName, EntryExamination& result)
{
    result = {};
    struct stat st;
    if (sys::FstatAt(nFolderFd, pszName, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        result.nError = errno;
        return;
    }
    TakeKind(st.st_mode, st.st_dev, st.st_ino, static_cast<uint64_t>(st.st_size), result);
    if (result.bLink)
        result.bDirectory = LeadsToFolder(nFolderFd, pszName);
}

#ifdef PAIRWICK_HAVE_LIBURING

#include "CRing.h"

// One trip to the system is a statx of each entry asked for, all
// submitted together, every completion waited for. The answers live here,
// beside the ring: a ring left with completions owed keeps them.
struct CEntryExaminer::Ring
{
    std::unique_ptr<CRing> pRing;
    std::array<struct statx, kMostAtOnce> answers{};
    std::array<int, kMostAtOnce> results{};
    std::array<bool, kMostAtOnce> finished{};

    unsigned InFlight() const { return pRing->InFlight(); }
    // False when the ring failed; finished[] then says which answers came.
    bool Trip(int nFolderFd, std::span<const char* const> names, std::span<const bool> wanted, int nFlags);
    int ResultOf(size_t nEntry, const char* pszName) const;
};

// Waits as a plain examination would: until the file system answers. A
// run cancelled meanwhile is left to end here on its own, as it is when
// stuck in any other request.
bool CEntryExaminer::Ring::Trip(int nFolderFd, std::span<const char* const> names, std::span<const bool> wanted,
                                int nFlags)
{
    finished.fill(false);
    unsigned nPrepared = 0;
    for (size_t i = 0; i < names.size(); ++i) {
        if (!wanted[i])
            continue;
        io_uring_sqe* pSqe = pRing->NextSqe();
        if (!pSqe)
            break;
        io_uring_prep_statx(pSqe, nFolderFd, names[i], nFlags, STATX_TYPE | STATX_INO | STATX_SIZE, &answers[i]);
        io_uring_sqe_set_data64(pSqe, i);
        ++nPrepared;
    }
    const bool bSubmitted = pRing->Submit(nPrepared);
    const CRing::Waited waited = pRing->WaitAll([this](uint64_t nTag, int nResult) {
        if (nTag < kMostAtOnce) {
            results[nTag] = nResult;
            finished[nTag] = true;
        }
    });
    return waited == CRing::Waited::Completed && bSubmitted;
}

int CEntryExaminer::Ring::ResultOf(size_t nEntry, const char* pszName) const
{
    if (const int nError = sys::InjectedError(sys::Call::RingResult, pszName))
        return -nError;
    return results[nEntry];
}

CEntryExaminer::CEntryExaminer() = default;

CEntryExaminer::~CEntryExaminer()
{
    // A ring with completions still owed is never freed: they would land
    // in its answers.
    if (m_pRing && m_pRing->InFlight() > 0)
        LeaveToTheSystem(m_pRing.release());
}

bool CEntryExaminer::HasRing()
{
    if (!g_bAllowed)
        return false;
    if (!m_bTried) {
        m_bTried = true;
        auto pRing = std::make_unique<Ring>();
        // A statx always goes to the ring's workers: one for each request
        // of a trip.
        pRing->pRing = CRing::SetUp(kMostAtOnce, kMostAtOnce);
        if (pRing->pRing)
            m_pRing = std::move(pRing);
    }
    return m_pRing != nullptr;
}

// Two trips: every entry without following it, then the links among them,
// followed. Whatever the ring leaves unanswered is examined one by one.
void CEntryExaminer::ExamineMany(int nFolderFd, std::span<const char* const> names, std::span<EntryExamination> results)
{
    names = names.first(std::min(names.size(), kMostAtOnce));
    if (names.empty())
        return;
    std::array<bool, kMostAtOnce> wanted{};
    std::array<bool, kMostAtOnce> answered{};
    for (size_t i = 0; i < names.size(); ++i) {
        results[i] = {};
        // A fault a test injects stands for the examination's own answer.
        results[i].nError = sys::InjectedError(sys::Call::Stat, names[i]);
        wanted[i] = results[i].nError == 0;
        answered[i] = !wanted[i];
    }
    bool bFailed = !HasRing();
    if (!bFailed) {
        Ring& ring = *m_pRing;
        bFailed = !ring.Trip(nFolderFd, names, std::span(wanted).first(names.size()), AT_SYMLINK_NOFOLLOW);
        std::array<bool, kMostAtOnce> links{};
        for (size_t i = 0; i < names.size(); ++i) {
            if (!wanted[i] || !ring.finished[i])
                continue;
            const int nResult = ring.ResultOf(i, names[i]);
            if (nResult < 0 && CRing::IsRingFault(-nResult)) {
                bFailed = true;
                continue;
            }
            answered[i] = true;
            if (nResult < 0) {
                results[i].nError = -nResult;
                continue;
            }
            const struct statx& answer = ring.answers[i];
            TakeKind(answer.stx_mode, makedev(answer.stx_dev_major, answer.stx_dev_minor), answer.stx_ino, answer.stx_size,
                     results[i]);
            links[i] = results[i].bLink;
        }
        if (std::find(links.begin(), links.end(), true) != links.end()) {
            if (!bFailed)
                bFailed = !ring.Trip(nFolderFd, names, std::span(links).first(names.size()), 0);
            else
                ring.finished.fill(false);
            for (size_t i = 0; i < names.size(); ++i) {
                if (!links[i])
                    continue;
                const int nResult = ring.finished[i] ? ring.results[i] : -ECANCELED;
                if (nResult < 0 && CRing::IsRingFault(-nResult)) {
                    bFailed = true;
                    results[i].bDirectory = LeadsToFolder(nFolderFd, names[i]);
                } else
                    results[i].bDirectory = nResult == 0 && S_ISDIR(ring.answers[i].stx_mode);
            }
        }
    }
    for (size_t i = 0; i < names.size(); ++i) {
        if (!answered[i]) {
            // Asked of the fault hook once more: the plain way asks too.
            ExamineOne(nFolderFd, names[i], results[i]);
        }
    }
    if (bFailed && m_pRing) {
        // Completions still owed: the ring stays allocated for good.
        if (m_pRing->InFlight() > 0)
            LeaveToTheSystem(m_pRing.release());
        m_pRing.reset();
    }
}

#else

struct CEntryExaminer::Ring
{
};

CEntryExaminer::CEntryExaminer() = default;
CEntryExaminer::~CEntryExaminer() = default;

bool CEntryExaminer::HasRing()
{
    return false;
}

void CEntryExaminer::ExamineMany(int nFolderFd, std::span<const char* const> names, std::span<EntryExamination> results)
{
    for (size_t i = 0; i < names.size(); ++i)
        ExamineOne(nFolderFd, names[i], results[i]);
}

#endif
