#include "WorkloadPlan.h"

#include "CRandom.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_set>

namespace {

constexpr uint64_t kKiB = 1024;
constexpr uint64_t kMiB = 1024 * kKiB;

// Folders numbered from 1; folder 0 is the root and has the empty path.
class CFolderTree
{
public:
    CFolderTree() : m_paths{""}, m_parents{0}, m_depths{0}, m_children{0} {}

    size_t Add(size_t nParent)
    {
        std::string strPath = nParent == 0 ? std::string() : m_paths[nParent] + '/';
        strPath += 'd';
        strPath += std::to_string(m_children[nParent]++);
        m_paths.push_back(std::move(strPath));
        m_parents.push_back(nParent);
        m_depths.push_back(m_depths[nParent] + 1);
        m_children.push_back(0);
        return m_paths.size() - 1;
    }

    size_t Count() const { return m_paths.size(); }
    size_t Parent(size_t nFolder) const { return m_parents[nFolder]; }
    int Depth(size_t nFolder) const { return m_depths[nFolder]; }

    std::string PathOf(size_t nFolder, const std::string& strName) const
    {
        return nFolder == 0 ? strName : m_paths[nFolder] + '/' + strName;
    }

    void AppendTo(std::vector<std::string>& folders) const
    {
        folders.insert(folders.end(), m_paths.begin() + 1, m_paths.end());
    }

private:
    std::vector<std::string> m_paths;
    std::vector<size_t> m_parents;
    std::vector<int> m_depths;
    std::vector<int> m_children;
};

size_t Scaled(size_t nCount, double nScale)
{
    return std::max<size_t>(1, static_cast<size_t>(std::llround(static_cast<double>(nCount) * nScale)));
}

// Bushy tree: every new folder goes under any earlier one, so most sit a
// few levels down and a few reach deeper.
CFolderTree MakeBushyTree(CRandom& rng, size_t nFolders, int nMaxDepth)
{
    CFolderTree tree;
    while (tree.Count() < nFolders) {
        size_t nParent = rng.Below(tree.Count());
        if (tree.Depth(nParent) >= nMaxDepth)
            nParent = 0;
        tree.Add(nParent);
    }
    return tree;
}

// Deep tree: mostly goes one level further down from the last folder made,
// now and then climbs back up a random number of levels and branches there.
CFolderTree MakeDeepTree(CRandom& rng, size_t nFolders, int nMaxDepth)
{
    CFolderTree tree;
    size_t nCurrent = 0;
    while (tree.Count() < nFolders) {
        size_t nParent = nCurrent;
        if (tree.Depth(nCurrent) >= nMaxDepth || rng.Unit() < 0.25)
            for (uint64_t nUp = rng.Below(static_cast<uint64_t>(tree.Depth(nCurrent)) + 1); nUp > 0; --nUp)
                nParent = tree.Parent(nParent);
        nCurrent = tree.Add(nParent);
    }
    return tree;
}

template <typename T>
void Shuffle(CRandom& rng, std::vector<T>& items)
{
    for (size_t i = items.size(); i > 1; --i)
        std::swap(items[i - 1], items[rng.Below(i)]);
}

// Spreads the files over the folders at random and names them by position.
void PlaceFiles(CRandom& rng, const CFolderTree& tree, const char* pszPattern, WorkloadPlan& plan)
{
    Shuffle(rng, plan.files);
    char szName[64];
    for (size_t i = 0; i < plan.files.size(); ++i) {
        std::snprintf(szName, sizeof szName, pszPattern, static_cast<unsigned>(i));
        plan.files[i].strPath = tree.PathOf(rng.Below(tree.Count()), szName);
    }
    tree.AppendTo(plan.folders);
}

// Sizes as small files come: most between a few dozen bytes and 64 KiB,
// evenly spread on a log scale (so small sizes are shared by many files),
// some spread evenly, a few tiny ones.
uint64_t DrawSmallSize(CRandom& rng)
{
    const double nKind = rng.Unit();
    if (nKind < 0.02)
        return rng.Between(1, 31);
    if (nKind < 0.07)
        return rng.Between(1, 64 * kKiB);
    const double nLogSize = std::log(32.0) + rng.Unit() * (std::log(64.0 * kKiB) - std::log(32.0));
    return std::min<uint64_t>(64 * kKiB, static_cast<uint64_t>(std::exp(nLogSize)));
}

// Adds nCopies files of one content; the last group is cut to fit nTotal.
void AddCopies(WorkloadPlan& plan, size_t nTotal, size_t nCopies, const PlannedFile& file)
{
    for (size_t i = 0; i < nCopies && plan.files.size() < nTotal; ++i)
        plan.files.push_back(file);
}

// About 100,000 small files in about 2,000 folders; 30% of the files are
// copies in groups of 2 to 5 (a content is copied with probability q, and
// q * 3.5 / (q * 3.5 + 1 - q) = 0.3 gives q = 0.109).
void PlanManySmall(CRandom& rng, double nScale, WorkloadPlan& plan)
{
    const size_t nFiles = Scaled(100000, nScale);
    const CFolderTree tree = MakeBushyTree(rng, Scaled(2000, nScale), 24);
    while (plan.files.size() < nFiles) {
        PlannedFile file;
        file.nSize = DrawSmallSize(rng);
        file.nContentSeed = rng.Next();
        AddCopies(plan, nFiles, rng.Unit() < 0.109 ? rng.Between(2, 5) : 1, file);
    }
    PlaceFiles(rng, tree, "f%06u.dat", plan);
}

// Big files of one size: three copies, two copies of another content, and
// one that equals the first three but for its last byte. Then four smaller
// files of another size that differ from each other only in the last byte.
void PlanBigDuplicates(CRandom& rng, double nScale, WorkloadPlan& plan)
{
    const uint64_t nBig = std::max<uint64_t>(8, static_cast<uint64_t>(256.0 * nScale) * kMiB);
    const uint64_t nSmall = nBig / 8;
    const uint64_t nSeedA = rng.Next();
    const uint64_t nSeedB = rng.Next();
    const uint64_t nSeedD = rng.Next();
    plan.folders = {"x", "y", "y/z"};

    const auto add = [&](const char* pszPath, uint64_t nSize, uint64_t nSeed, uint8_t nLastXor) {
        PlannedFile file;
        file.strPath = pszPath;
        file.nSize = nSize;
        file.nContentSeed = nSeed;
        file.nPatchOffset = nSize - 1;
        file.nPatchXor = nLastXor;
        file.nDistinctAfter = nSize;
        plan.files.push_back(file);
    };
    add("a1.img", nBig, nSeedA, 0);
    add("x/a2.img", nBig, nSeedA, 0);
    add("y/z/a3.img", nBig, nSeedA, 0);
    add("b1.img", nBig, nSeedB, 0);
    add("y/b2.img", nBig, nSeedB, 0);
    add("x/a-but-last.img", nBig, nSeedA, 0x5A);
    add("d0.bin", nSmall, nSeedD, 0);
    add("x/d1.bin", nSmall, nSeedD, 1);
    add("y/d2.bin", nSmall, nSeedD, 2);
    add("y/z/d3.bin", nSmall, nSeedD, 3);
}

// About 20,000 files of 16 KiB that are all one content with one byte
// changed at a random offset, each change made once; 10% of the files are
// copies in groups of 2 or 3 (q * 2.5 / (q * 2.5 + 1 - q) = 0.1 gives
// q = 0.0426). A file differs from all others only where its change is.
void PlanSameSize(CRandom& rng, double nScale, WorkloadPlan& plan)
{
    constexpr uint64_t kSize = 16 * kKiB;
    const size_t nFiles = Scaled(20000, nScale);
    const uint64_t nSeed = rng.Next();
    const CFolderTree tree = MakeBushyTree(rng, Scaled(100, nScale), 8);
    std::unordered_set<uint64_t> changesMade;
    while (plan.files.size() < nFiles) {
        PlannedFile file;
        file.nSize = kSize;
        file.nContentSeed = nSeed;
        do {
            file.nPatchOffset = rng.Below(kSize);
            file.nPatchXor = static_cast<uint8_t>(rng.Between(1, 255));
        } while (!changesMade.insert(file.nPatchOffset * 256 + file.nPatchXor).second);
        AddCopies(plan, nFiles, rng.Unit() < 0.0426 ? rng.Between(2, 3) : 1, file);
    }
    // A file is told apart from the others once its changed byte is read,
    // but the one with the latest change only needs to reach the next latest.
    std::vector<uint64_t> offsets;
    for (const PlannedFile& file : plan.files)
        offsets.push_back(file.nPatchOffset);
    std::sort(offsets.begin(), offsets.end());
    for (PlannedFile& file : plan.files) {
        const bool bLatestAlone = file.nPatchOffset == offsets.back() && offsets.size() >= 2
                                  && offsets[offsets.size() - 2] != offsets.back();
        file.nDistinctAfter = (bLatestAlone ? offsets[offsets.size() - 2] : file.nPatchOffset) + 1;
    }
    PlaceFiles(rng, tree, "s%05u.bin", plan);
}

// About 200,000 files, every one of a size no other has, in a deep tree of
// about 4,000 folders: finders only walk it. The files are sparse.
void PlanUniqueSizes(CRandom& rng, double nScale, WorkloadPlan& plan)
{
    const size_t nFiles = Scaled(200000, nScale);
    const CFolderTree tree = MakeDeepTree(rng, Scaled(4000, nScale), 40);
    for (size_t i = 0; i < nFiles; ++i) {
        PlannedFile file;
        file.nSize = i + 1;
        file.bSparse = true;
        plan.files.push_back(file);
    }
    PlaceFiles(rng, tree, "u%06u", plan);
}

// A handful of files with second names and empty files, where finders
// disagree by design: hard links, links to files and to folders, empty
// files. Its groups list only plain files with content; each finder's own
// rule shows up as a difference from them.
void PlanLinks(CRandom& rng, WorkloadPlan& plan)
{
    plan.folders = {"a", "b", "c", "e"};
    const auto add = [&](const char* pszPath, uint64_t nSize, uint64_t nSeed) {
        PlannedFile file;
        file.strPath = pszPath;
        file.nSize = nSize;
        file.nContentSeed = nSeed;
        plan.files.push_back(file);
    };
    const uint64_t nSeedOne = rng.Next();
    const uint64_t nSeedTwo = rng.Next();
    add("a/one.txt", 10000, nSeedOne);
    add("a/one-copy.txt", 10000, nSeedOne);
    add("e/two.txt", 5000, nSeedTwo);
    add("e/two-copy.txt", 5000, nSeedTwo);
    add("e/lonely.txt", 5000, rng.Next());
    add("e/empty-1", 0, 0);
    add("e/empty-2", 0, 0);
    plan.links = {
        {"a/one-hardlink.txt", "a/one.txt", true},
        {"e/two-hardlink.txt", "e/two.txt", true},
        {"c/one-symlink.txt", "../a/one.txt", false},
        {"b/a-folder-link", "../a", false},
    };
}

} // namespace

const char* WorkloadNames()
{
    return "many-small, big-dups, same-size, unique-sizes, links";
}

bool PlanWorkload(const std::string& strName, uint64_t nSeed, double nScale, WorkloadPlan& plan)
{
    CRandom rng(nSeed);
    if (strName == "many-small")
        PlanManySmall(rng, nScale, plan);
    else if (strName == "big-dups")
        PlanBigDuplicates(rng, nScale, plan);
    else if (strName == "same-size")
        PlanSameSize(rng, nScale, plan);
    else if (strName == "unique-sizes")
        PlanUniqueSizes(rng, nScale, plan);
    else if (strName == "links")
        PlanLinks(rng, plan);
    else
        return false;
    return true;
}
