/*
 * Turns a workload plan into files on disk and derives the expected answers from the bytes it
 * generated. Write must succeed first: it creates folders, files and links in that order, records
 * size and content hash for each file in m_files, then groups those records. The report writers
 * are const and only read that state, sharing RuleBytes and TightBytes so that their figures
 * agree. Links are created but not recorded, so they appear in no group, manifest line or count.
 */
#include "CTreeWriter.h"

#include "CRandom.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <unordered_map>

namespace {

constexpr size_t kChunk = 1024 * 1024; // a multiple of 8: see CRandom::Fill
// The unit of the reading rules: what a finder reads first of a file, and the step in which later
// reads are counted.
constexpr uint64_t kFirstBlock = 4096;

// Two independent 64-bit lanes over 8-byte words; with the size, 128 bits
// tell contents apart for a benchmark's purposes.
class CContentHash
{
public:
    // All calls but the last must pass a multiple of 8 bytes.
    void Add(const char* p, size_t n)
    {
        size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            uint64_t w;
            std::memcpy(&w, p + i, 8);
            Mix(w);
        }
        if (i < n) {
            // At most 7 bytes are left, so on a little-endian machine the top byte is free for a
            // marker that sets a short tail apart from the same bytes padded with zeros. The tail
            // "abc" becomes 0xFF00000000636261.
            uint64_t w = 0;
            std::memcpy(&w, p + i, n - i);
            Mix(w ^ (0xFFull << 56));
        }
    }
    uint64_t A() const { return m_nA; }
    uint64_t B() const { return m_nB; }

private:
    void Mix(uint64_t w)
    {
        // Multiplying carries changes only towards the higher bits, so each lane then folds its
        // high bits back down. One lane takes the word in by xor and the other by addition, which
        // keeps them from moving in step.
        m_nA = (m_nA ^ w) * 0x9E3779B97F4A7C15ull;
        m_nA ^= m_nA >> 32;
        m_nB = (m_nB + w) * 0xD6E8FEB86659FD93ull;
        m_nB ^= m_nB >> 29;
    }

    uint64_t m_nA = 0x243F6A8885A308D3ull;
    uint64_t m_nB = 0x13198A2E03707344ull;
};

// Returns false so that callers can report and leave in one statement. It reads errno, so it must
// run before any other call that could change it.
bool Fail(const std::string& strWhat, const std::string& strPath)
{
    std::fprintf(stderr, "pairwick-bench-gen: %s %s: %s\n", strWhat.c_str(), strPath.c_str(), std::strerror(errno));
    return false;
}

// A single write may take fewer bytes than asked, so this goes on from where the last one stopped
// until n reaches 0.
bool WriteAll(int nFd, const char* p, size_t n)
{
    while (n > 0) {
        const ssize_t nDone = write(nFd, p, n);
        if (nDone < 0 && errno == EINTR)
            continue;
        // A result of 0 counts as failure too; otherwise the loop could spin without progress.
        if (nDone <= 0)
            return false;
        p += nDone;
        n -= static_cast<size_t>(nDone);
    }
    return true;
}

uint64_t RoundUpToBlock(uint64_t n)
{
    // 4097 gives 8192, while 4096 and 0 stay as they are.
    return (n + kFirstBlock - 1) / kFirstBlock * kFirstBlock;
}

} // namespace

bool CTreeWriter::Write(const WorkloadPlan& plan)
{
    if (mkdir(m_strRoot.c_str(), 0755) != 0)
        return Fail("cannot create", m_strRoot);
    // A plain mkdir makes one level only, so the plan must list a parent before its subfolders.
    for (const std::string& strFolder : plan.folders) {
        const std::string strPath = m_strRoot + "/" + strFolder;
        if (mkdir(strPath.c_str(), 0755) != 0)
            return Fail("cannot create", strPath);
    }
    m_nFolders = plan.folders.size();
    m_buffer.resize(kChunk);
    m_files.reserve(plan.files.size());
    for (const PlannedFile& file : plan.files)
        if (!WriteFile(file))
            return false;
    // Links come after the files because a hard link needs its target to exist. A hard link's
    // target is taken relative to the root; a symbolic link's text is stored as planned, so a
    // relative one resolves from the link's own folder.
    for (const PlannedLink& link : plan.links) {
        const std::string strPath = m_strRoot + "/" + link.strPath;
        const std::string strTarget = link.bHard ? m_strRoot + "/" + link.strTarget : link.strTarget;
        if ((link.bHard ? ::link(strTarget.c_str(), strPath.c_str()) : symlink(strTarget.c_str(), strPath.c_str())) != 0)
            return Fail("cannot link", strPath);
    }
    FindGroups();
    return true;
}

bool CTreeWriter::WriteFile(const PlannedFile& file)
{
    const std::string strPath = m_strRoot + "/" + file.strPath;
    // O_EXCL makes a path planned twice fail here instead of overwriting the first file.
    const int nFd = open(strPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (nFd < 0)
        return Fail("cannot create", strPath);

    CContentHash hash;
    bool bOk = true;
    if (file.bSparse) {
        // Zeros of a given size are one content per size: the size alone
        // tells these apart, so their hash stays the empty one.
        bOk = ftruncate(nFd, static_cast<off_t>(file.nSize)) == 0;
    } else {
        // The seed alone decides the stream, so files with equal seed, size and patch come out
        // identical, and equal seeds with different sizes share their beginning.
        CRandom stream(file.nContentSeed);
        for (uint64_t nOffset = 0; bOk && nOffset < file.nSize; nOffset += kChunk) {
            const size_t nCount = static_cast<size_t>(std::min<uint64_t>(kChunk, file.nSize - nOffset));
            stream.Fill(m_buffer.data(), nCount);
            // Changes one byte, in the chunk that holds it: offset 1,500,000 falls in the second
            // chunk at index 451,424. The comparison with nOffset comes first so that the
            // subtraction cannot wrap. A zero nPatchXor means no patch.
            if (file.nPatchXor != 0 && file.nPatchOffset >= nOffset && file.nPatchOffset - nOffset < nCount)
                m_buffer[file.nPatchOffset - nOffset] ^= static_cast<char>(file.nPatchXor);
            // Hashed after the patch, so the hash describes the bytes that reach the disk.
            hash.Add(m_buffer.data(), nCount);
            bOk = WriteAll(nFd, m_buffer.data(), nCount);
        }
    }
    if (!bOk) {
        // Reported before close, which could overwrite errno.
        Fail("cannot write", strPath);
        close(nFd);
        return false;
    }
    // Some file systems report a failed write only at close, so the file is recorded only once
    // this has succeeded.
    if (close(nFd) != 0)
        return Fail("cannot close", strPath);
    m_files.push_back({file.strPath, file.nSize, hash.A(), hash.B(), file.nDistinctAfter});
    return true;
}

void CTreeWriter::FindGroups()
{
    // Size and both hash lanes form the key, so files count as identical when all three agree.
    std::map<std::tuple<uint64_t, uint64_t, uint64_t>, std::vector<size_t>> byContent;
    std::unordered_map<uint64_t, size_t> filesOfSize;
    for (size_t i = 0; i < m_files.size(); ++i) {
        byContent[{m_files[i].nSize, m_files[i].nHashA, m_files[i].nHashB}].push_back(i);
        ++filesOfSize[m_files[i].nSize];
    }
    m_inGroup.assign(m_files.size(), false);
    m_sizeShared.assign(m_files.size(), false);
    // Needs a second pass, as the count for a size is final only after all files were seen.
    for (size_t i = 0; i < m_files.size(); ++i)
        m_sizeShared[i] = filesOfSize[m_files[i].nSize] >= 2;
    for (auto& [key, members] : byContent) {
        // Empty files are left out: they are alike but hold nothing to find.
        if (members.size() < 2 || std::get<0>(key) == 0)
            continue;
        // Puts the smallest path in front, which the sort of the groups below relies on.
        std::sort(members.begin(), members.end(),
                  [this](size_t a, size_t b) { return m_files[a].strPath < m_files[b].strPath; });
        for (size_t nMember : members)
            m_inGroup[nMember] = true;
        m_groups.push_back(members);
    }
    // The map yields groups by size and hash; this puts them in path order.
    std::sort(m_groups.begin(), m_groups.end(), [this](const auto& a, const auto& b) {
        return m_files[a.front()].strPath < m_files[b.front()].strPath;
    });
}

// Every byte of a file with a copy; the first block of any other file whose
// size is shared.
uint64_t CTreeWriter::RuleBytes(size_t nFile) const
{
    if (m_inGroup[nFile])
        return m_files[nFile].nSize;
    if (m_sizeShared[nFile])
        return std::min(m_files[nFile].nSize, kFirstBlock);
    return 0;
}

// As the rule, but a file that only differs late from others of its size is
// read up to the block where it differs, as any finder must.
uint64_t CTreeWriter::TightBytes(size_t nFile) const
{
    const uint64_t nRule = RuleBytes(nFile);
    if (m_inGroup[nFile] || nRule == 0)
        return nRule;
    // For a 100,000-byte file without a copy but with a shared size, nDistinctAfter 10,000 gives
    // 12,288 and 99,000 gives the whole 100,000, as the rounded 102,400 is capped at the size. The
    // result never falls below the first-block rule.
    return std::min(m_files[nFile].nSize, std::max(nRule, RoundUpToBlock(m_files[nFile].nDistinctAfter)));
}

bool CTreeWriter::WriteGroups(const std::string& strFile) const
{
    std::FILE* pOut = std::fopen(strFile.c_str(), "w");
    if (!pOut)
        return Fail("cannot create", strFile);
    for (const auto& members : m_groups) {
        for (size_t nMember : members)
            std::fprintf(pOut, "%s\n", m_files[nMember].strPath.c_str());
        std::fputc('\n', pOut);
    }
    // Buffered text may reach the disk only at fclose, so its result decides success.
    return std::fclose(pOut) == 0 || Fail("cannot write", strFile);
}

bool CTreeWriter::WriteManifest(const std::string& strFile) const
{
    std::vector<size_t> order;
    // Empty files drop out here too, even when several share the size 0.
    for (size_t i = 0; i < m_files.size(); ++i)
        if (RuleBytes(i) > 0)
            order.push_back(i);
    std::sort(order.begin(), order.end(),
              [this](size_t a, size_t b) { return m_files[a].strPath < m_files[b].strPath; });

    std::FILE* pOut = std::fopen(strFile.c_str(), "w");
    if (!pOut)
        return Fail("cannot create", strFile);
    for (size_t i : order)
        std::fprintf(pOut, "%llu\t%llu\t%s\n", static_cast<unsigned long long>(RuleBytes(i)),
                     static_cast<unsigned long long>(TightBytes(i)), m_files[i].strPath.c_str());
    return std::fclose(pOut) == 0 || Fail("cannot write", strFile);
}

bool CTreeWriter::WriteInfo(const std::string& strFile) const
{
    uint64_t nBytes = 0, nRuleBytes = 0, nTightBytes = 0, nGroupedFiles = 0, nSharedSize = 0;
    size_t nLongestPath = 0;
    for (size_t i = 0; i < m_files.size(); ++i) {
        nBytes += m_files[i].nSize;
        nRuleBytes += RuleBytes(i);
        nTightBytes += TightBytes(i);
        nGroupedFiles += m_inGroup[i] ? 1 : 0;
        // Unlike the groups and the manifest, this count includes empty files when there are two
        // or more.
        nSharedSize += m_sizeShared[i] ? 1 : 0;
        nLongestPath = std::max(nLongestPath, m_files[i].strPath.size());
    }
    std::FILE* pOut = std::fopen(strFile.c_str(), "w");
    if (!pOut)
        return Fail("cannot create", strFile);
    std::fprintf(pOut,
                 "files=%zu\nfolders=%zu\nbytes=%llu\ngroups=%zu\ngrouped_files=%llu\nshared_size_files=%llu\n"
                 "must_read_rule_bytes=%llu\nmust_read_tight_bytes=%llu\nlongest_relative_path=%zu\n",
                 m_files.size(), m_nFolders, static_cast<unsigned long long>(nBytes), m_groups.size(),
                 static_cast<unsigned long long>(nGroupedFiles), static_cast<unsigned long long>(nSharedSize),
                 static_cast<unsigned long long>(nRuleBytes), static_cast<unsigned long long>(nTightBytes),
                 nLongestPath);
    return std::fclose(pOut) == 0 || Fail("cannot write", strFile);
}
