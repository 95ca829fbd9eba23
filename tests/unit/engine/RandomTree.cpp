/*
 * Builds a tree of folders, files and links whose random choices all come from one generator, so a
 * seed gives the same draws each time, and adding or moving a draw changes those that follow.
 * Folders come first, then files, then links to folders, because the later steps pick their places
 * and targets from the lists the earlier ones filled. Symbolic links enter neither list, so
 * nothing is written through them and none of them is doomed.
 */
#include "RandomTree.h"

#include <algorithm>
#include <random>

namespace {

// Five bytes past 4 MiB, so that the last of the change offsets lies inside the file and apart
// from its last byte.
constexpr size_t kBigSize = 4 * 1024 * 1024 + 5;
constexpr size_t kSizes[] = {1, 7, 4095, 4096, 4097, 8193, 65536};
constexpr size_t kChangeOffsets[] = {0, 4095, 4096, 4 * 1024 * 1024};
constexpr int kMaxDepth = 4;
// Folders of 255-byte names this deep reach past PATH_MAX.
constexpr int kDeepChain = 18;
// Links need a target path the system can store.
constexpr size_t kLongestLinkTarget = 4000;

// A name of 255 bytes: Japanese text (three bytes a character), then the tag.
std::string LongName(const std::string& strTag)
{
    // Stops before a further character would take the name past 255 bytes, the most a single name
    // may have: tag "c10" gets 84 characters, 252 + 3 = 255 bytes, and tag "c1" comes to 254.
    std::string strName;
    while (strName.size() + 3 + strTag.size() <= 255)
        strName += "名";
    return strName + strTag;
}

int DepthOf(const std::string& strFolder)
{
    return static_cast<int>(std::count(strFolder.begin(), strFolder.end(), '/'));
}

class CTreeBuilder
{
public:
    // Both traits follow from the seed without a draw and never meet in one tree: a multiple of 20
    // leaves 0 when divided by 5, not 3.
    CTreeBuilder(CTempTree& tree, unsigned nSeed, int nOutsidePercent)
        : m_tree(tree), m_rng(nSeed), m_bBigFiles(nSeed % 20 == 0), m_bLongNames(nSeed % 5 == 3),
          m_nOutsidePercent(nOutsidePercent)
    {
    }

    RandomTree Build()
    {
        m_tree.MakeFolder("root");
        m_tree.MakeFolder("outside");
        MakeFolders();
        if (m_bLongNames)
            MakeDeepChain();
        const int nFiles = 8 + Pick(40);
        for (int i = 0; i < nFiles; ++i)
            MakeEntry(i);
        MakeFolderLinks();
        RandomTree result;
        for (const std::string& strFile : m_files)
            if (Chance(8))
                result.doomed.push_back(strFile);
        result.bIncludeSubfolders = Chance(75);
        result.folders = m_folders;
        return result;
    }

private:
    // Gives 0 to n - 1, and n must be above zero. PickFrom therefore needs a list with something
    // in it: m_folders starts with "root", and m_files is tested before it is used.
    int Pick(int n) { return static_cast<int>(m_rng() % static_cast<unsigned>(n)); }
    bool Chance(int nPercent) { return Pick(100) < nPercent; }
    template <typename T>
    const T& PickFrom(const std::vector<T>& items) { return items[static_cast<size_t>(Pick(static_cast<int>(items.size())))]; }

    void MakeFolders()
    {
        const int nFolders = Pick(6);
        for (int k = 0; k < nFolders; ++k) {
            const std::string strParent = PickFrom(m_folders);
            if (DepthOf(strParent) >= kMaxDepth)
                continue;
            m_folders.push_back(strParent + "/" + Name("d" + std::to_string(k)));
            m_tree.MakeFolder(m_folders.back());
        }
    }

    // Folders of long names inside each other, past PATH_MAX; files land in
    // the middle of the chain and at its end.
    void MakeDeepChain()
    {
        std::string strFolder = PickFrom(m_folders);
        // Tags c0 to c9 give names of 254 bytes, c10 to c17 names of 255. With their slashes they
        // add 2550 + 2048 = 4598 bytes, more than the 4096 of PATH_MAX.
        for (int k = 0; k < kDeepChain; ++k) {
            strFolder += "/" + LongName("c" + std::to_string(k));
            if (k == kDeepChain / 2 || k == kDeepChain - 1)
                m_folders.push_back(strFolder);
        }
        m_tree.MakeFolder(strFolder);
    }

    std::string Name(const std::string& strShort) { return m_bLongNames && Chance(50) ? LongName(strShort) : strShort; }

    void MakeEntry(int i)
    {
        const std::string strFolder = Chance(m_nOutsidePercent) ? std::string("outside") : PickFrom(m_folders);
        const std::string strPath = strFolder + "/" + Name("f" + std::to_string(i));
        if (!m_files.empty() && Chance(10)) {
            m_tree.MakeHardLink(PickFrom(m_files), strPath);
            m_files.push_back(strPath);
            return;
        }
        if (!m_files.empty() && Chance(5)) {
            const CString strTarget = m_tree.Path(PickFrom(m_files));
            // When the target is too long to store, the entry becomes an ordinary file below.
            if (strTarget.GetLength() < kLongestLinkTarget) {
                m_tree.MakeSymlink(strTarget.str(), strPath);
                return;
            }
        }
        m_tree.WriteFile(strPath, MakeContents());
        m_files.push_back(strPath);
    }

    std::string MakeContents()
    {
        size_t nSize = kSizes[Pick(static_cast<int>(std::size(kSizes)))];
        if (m_bBigFiles && m_nBigFiles < 3 && Chance(30)) {
            nSize = kBigSize;
            ++m_nBigFiles;
        }
        std::string bytes = PatternBytes(nSize, static_cast<unsigned>(Pick(2)));
        if (Chance(40)) {
            std::vector<size_t> offsets = {nSize - 1};
            for (size_t nOffset : kChangeOffsets)
                if (nOffset < nSize)
                    offsets.push_back(nOffset);
            // For 4097 bytes the choices are 4096, 0, 4095 and 4096 again, so the last byte is
            // twice as likely. The XOR with 1 or 2 is never with zero, so the byte does change.
            const size_t nOffset = PickFrom(offsets);
            bytes[nOffset] = static_cast<char>(bytes[nOffset] ^ (1 + Pick(2)));
        }
        return bytes;
    }

    void MakeFolderLinks()
    {
        const int nLinks = Pick(3);
        for (int k = 0; k < nLinks; ++k) {
            const std::string strTarget = Chance(30) ? std::string("outside") : PickFrom(m_folders);
            // The number keeps two links in one folder apart, and the "L" keeps them clear of the
            // names starting with "d", "c" and "f".
            if (m_tree.Path(strTarget).GetLength() < kLongestLinkTarget)
                m_tree.MakeSymlink(m_tree.Path(strTarget).str(), PickFrom(m_folders) + "/L" + std::to_string(k));
        }
    }

    CTempTree& m_tree;
    std::mt19937 m_rng;
    bool m_bBigFiles;
    bool m_bLongNames;
    int m_nOutsidePercent;
    int m_nBigFiles = 0;
    std::vector<std::string> m_folders = {"root"};
    std::vector<std::string> m_files;
};

} // namespace

RandomTree BuildRandomTree(CTempTree& tree, unsigned nSeed, int nOutsidePercent)
{
    return CTreeBuilder(tree, nSeed, nOutsidePercent).Build();
}
