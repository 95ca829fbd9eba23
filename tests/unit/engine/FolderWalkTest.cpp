#include "CRecordingHost.h"
#include "CTempTree.h"
#include "FolderWalk.h"
#include "SystemCalls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <map>
#include <sys/stat.h>

namespace {

constexpr uint64_t kBeyond4GiB = 5ull * 1024 * 1024 * 1024 + 3;

struct Record
{
    std::string strName;
    std::string strSubPath;
    uint64_t nSize = 0;
    int32_t nState = 0;
    friend bool operator==(const Record&, const Record&) = default;
};

void PrintTo(const Record& record, std::ostream* pOut)
{
    *pOut << '{' << record.strSubPath << " | " << record.strName << ", " << record.nSize << ", state "
          << record.nState << '}';
}

std::vector<Record> Records(const CFolderTable& folders, const CEntryList<FileEntry>& entries)
{
    std::vector<Record> records;
    for (int i = 0; i < entries.GetCount(); ++i) {
        const FileEntry& entry = *entries.GetAt(i);
        records.push_back({entry.pszName, folders.SubPathOf(entry.nFolder).str(), entry.nSize, entry.nState});
    }
    return records;
}

bool IsFolder(const CString& strPath)
{
    struct stat st;
    return stat(strPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsLink(const CString& strPath)
{
    struct stat st;
    return lstat(strPath.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

uint64_t SizeOf(const CString& strPath)
{
    struct stat st;
    return lstat(strPath.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
}

// What a walk must produce: every folder's entries in the order the folder
// lists them, folders in the order their records were made; links to
// folders listed as folders but never walked.
struct ExpectedWalk
{
    std::vector<Record> records;
    std::vector<ResultLine> lines;
};

ExpectedWalk ExpectBreadthFirst(const CString& strRoot, bool bIncludeSubfolders)
{
    ExpectedWalk expected;
    std::vector<std::string> folders = {""};
    for (size_t nFolder = 0; nFolder < folders.size(); ++nFolder) {
        const std::string strSub = folders[nFolder];
        const CString strFolder = strSub.empty() ? strRoot : CString::Formatted("%s/%s", strRoot.c_str(), strSub.c_str());
        for (const std::string& strName : ListFolder(strFolder)) {
            const CString strPath = CString::Formatted("%s/%s", strFolder.c_str(), strName.c_str());
            const std::string strRelative = strSub.empty() ? strName : strSub + "/" + strName;
            if (IsFolder(strPath)) {
                const bool bLink = IsLink(strPath);
                expected.records.push_back({strName, strSub, 0, bIncludeSubfolders || bLink ? 2 : 1});
                expected.lines.push_back({CString::Formatted("<%s> directory", strName.c_str()), 0});
                if (bIncludeSubfolders && !bLink)
                    folders.push_back(strRelative);
            } else {
                const uint64_t nSize = SizeOf(strPath);
                expected.records.push_back({strName, strSub, nSize, 0});
                expected.lines.push_back({CString::Formatted("%s : %llu バイト", strName.c_str(),
                                                             static_cast<unsigned long long>(nSize)),
                                          static_cast<uint32_t>(expected.records.size())});
            }
        }
    }
    return expected;
}

class FolderWalkTest : public testing::Test
{
protected:
    void SetUp() override { m_event.Reset(); }

    bool Walk(const CString& strRoot, bool bIncludeSubfolders)
    {
        m_pFolders = std::make_unique<CFolderTable>(strRoot);
        return WalkFolder(m_host, m_cancel, *m_pFolders, bIncludeSubfolders, m_entries, m_skipped, true);
    }

    std::vector<Record> Records() const { return ::Records(*m_pFolders, m_entries); }

    CTempTree m_tree;
    CRecordingHost m_host;
    CNamedEvent m_event{kCancelEventName};
    CCancelSignal m_cancel{m_event};
    std::unique_ptr<CFolderTable> m_pFolders;
    CEntryList<FileEntry> m_entries;
    CSkippedEntries m_skipped;
};

TEST_F(FolderWalkTest, WithoutSubfoldersListsTheRootOnly)
{
    m_tree.WriteFile("file", "abc");
    m_tree.WriteFile("empty", "");
    m_tree.MakeSparseFile("big", kBeyond4GiB);
    m_tree.WriteFile("sub/inner", "never listed");
    m_tree.MakeSymlink("sub", "link-to-sub");
    m_tree.MakeSymlink("file", "link-to-file");
    m_tree.MakeSymlink("nowhere", "dangling");

    ASSERT_TRUE(Walk(m_tree.Root(), false));
    const ExpectedWalk expected = ExpectBreadthFirst(m_tree.Root(), false);
    ASSERT_EQ(expected.records.size(), 7u);
    EXPECT_EQ(m_host.m_lines, expected.lines);
    EXPECT_EQ(Records(), expected.records);
    const auto bigLine = std::find_if(m_host.m_lines.begin(), m_host.m_lines.end(),
                                      [](const ResultLine& line) { return line.strText.str().starts_with("big "); });
    ASSERT_NE(bigLine, m_host.m_lines.end());
    EXPECT_EQ(bigLine->strText.str(), "big : 5368709123 バイト");

    // Folders, links to files, dangling links and empty files all go.
    RemoveZeroSizeEntries(m_entries);
    std::vector<Record> kept;
    std::copy_if(expected.records.begin(), expected.records.end(), std::back_inserter(kept),
                 [](const Record& r) { return r.nSize != 0; });
    EXPECT_EQ(Records(), kept);
    EXPECT_EQ(kept.size(), 2u);
}

TEST_F(FolderWalkTest, WithSubfoldersWalksBreadthFirstInTheOrderFoldersWereFound)
{
    m_tree.WriteFile("f0", "1");
    m_tree.WriteFile("a/f1", "22");
    m_tree.WriteFile("a/b/f2", "333");
    m_tree.WriteFile("c/f3", "4444");
    m_tree.MakeFolder("c/empty-folder");

    ASSERT_TRUE(Walk(m_tree.Root(), true));
    const ExpectedWalk expected = ExpectBreadthFirst(m_tree.Root(), true);
    EXPECT_EQ(m_host.m_lines, expected.lines);
    const std::vector<Record> records = Records();
    EXPECT_EQ(records, expected.records);

    const auto find = [&](const std::string& strName) {
        return std::find_if(records.begin(), records.end(), [&](const Record& r) { return r.strName == strName; });
    };
    ASSERT_NE(find("f2"), records.end());
    EXPECT_EQ(find("f2")->strSubPath, "a/b");
    EXPECT_EQ(find("b")->strSubPath, "a");
    EXPECT_LT(find("a"), find("b"));
    EXPECT_LT(find("c"), find("f2")) << "every subfolder of the root comes before their own subfolders";
}

// What a link to a folder points to may lie outside the tree (another
// user's link to /etc, a link to /): it is listed, never walked. What lies
// inside is walked through its own path anyway.
TEST_F(FolderWalkTest, ALinkToAFolderIsListedButNotWalked)
{
    m_tree.WriteFile("real/x", "data");
    m_tree.MakeSymlink("real", "alias");
    m_tree.MakeSymlink(".", "loop");
    m_tree.MakeSymlink("..", "real/up");
    m_tree.MakeSymlink("/", "real/top");

    ASSERT_TRUE(Walk(m_tree.Root(), true));
    const std::vector<Record> records = Records();
    std::map<std::string, int> folderRecords;
    int nFileRecords = 0;
    for (const Record& r : records) {
        if (r.nState == FileEntry::File) {
            ++nFileRecords;
            EXPECT_EQ(r.strName, "x");
            EXPECT_EQ(r.strSubPath, "real");
        } else {
            EXPECT_EQ(r.nState, FileEntry::FolderWalked);
            ++folderRecords[r.strName];
        }
    }
    EXPECT_EQ(nFileRecords, 1);
    EXPECT_EQ(folderRecords, (std::map<std::string, int>{{"real", 1}, {"alias", 1}, {"loop", 1}, {"up", 1}, {"top", 1}}));
    EXPECT_EQ(m_host.m_lines.size(), records.size());
    EXPECT_TRUE(m_skipped.IsEmpty());
}

// The folder the user names may itself be a link, and is walked.
TEST_F(FolderWalkTest, ARootThatIsALinkIsWalked)
{
    m_tree.WriteFile("real/sub/x", "data");
    m_tree.MakeSymlink("real", "alias");
    ASSERT_TRUE(Walk(m_tree.Path("alias"), true));
    EXPECT_EQ(Records(), (std::vector<Record>{{"sub", "", 0, 2}, {"x", "sub", 4, 0}}));
}

// A pending folder whose listing cannot start still costs one record: a
// nameless file of size 0, which the filter drops. The folder is reported.
TEST_F(FolderWalkTest, AFolderThatCannotBeListedLeavesOneNamelessRecordAndIsReported)
{
    struct Case
    {
        const char* pszName;
        bool bRemoveWhenFound;
        int nRefusal;   // what opening it fails with, or 0
        int nReported;  // what the report says
    };
    const Case cases[] = {
        {"removed after it was found", true, 0, ENOENT},
        {"access refused", false, EACCES, EACCES},
        {"device error", false, EIO, EIO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        CTempTree tree;
        tree.MakeFolder("sub");
        CRecordingHost host;
        const CString strFolderLine("<sub> directory");
        host.m_onAddResultLine = [&](const ResultLine& line) {
            if (c.bRemoveWhenFound && line.strText == strFolderLine)
                tree.Remove("sub");
        };
        sys::CFaultScope faults([&](sys::Call call, const char* pszName) {
            return call == sys::Call::Open && std::string_view(pszName) == "sub" ? c.nRefusal : 0;
        });
        CFolderTable folders(tree.Root());
        CEntryList<FileEntry> entries;
        CSkippedEntries skipped;
        ASSERT_TRUE(WalkFolder(host, m_cancel, folders, true, entries, skipped, true));
        EXPECT_EQ(host.m_lines, (std::vector<ResultLine>{{strFolderLine, 0}, {" : 0 バイト", 2}}));
        EXPECT_EQ(::Records(folders, entries), (std::vector<Record>{{"sub", "", 0, 2}, {"", "sub", 0, 0}}));
        ASSERT_EQ(skipped.GetCount(), 1u);
        EXPECT_EQ(skipped.First()[0].strPath, tree.Path("sub"));
        EXPECT_EQ(skipped.First()[0].nError, c.nReported);
        RemoveZeroSizeEntries(entries);
        EXPECT_EQ(entries.GetCount(), 0);
    }
}

// A listing that fails part-way keeps what it listed and says it stopped;
// an entry that cannot be examined is shown with size 0 and reported.
TEST_F(FolderWalkTest, ListingAndExaminingErrorsAreReported)
{
    m_tree.WriteFile("a", "1");
    m_tree.WriteFile("b", "22");
    {
        int nReads = 0;
        sys::CFaultScope faults([&](sys::Call call, const char*) {
            return call == sys::Call::List && ++nReads == 3 ? EIO : 0;
        });
        ASSERT_TRUE(Walk(m_tree.Root(), true));
    }
    ASSERT_EQ(m_skipped.GetCount(), 1u);
    EXPECT_EQ(m_skipped.First()[0].strPath, m_tree.Root());
    EXPECT_EQ(m_skipped.First()[0].nError, EIO);

    m_skipped.Clear();
    m_entries.RemoveAll();
    m_host = CRecordingHost();
    {
        sys::CFaultScope faults([&](sys::Call call, const char* pszName) {
            return call == sys::Call::Stat && std::string_view(pszName) == "b" ? EACCES : 0;
        });
        ASSERT_TRUE(Walk(m_tree.Root(), true));
    }
    ASSERT_EQ(m_skipped.GetCount(), 1u);
    EXPECT_EQ(m_skipped.First()[0].strPath, m_tree.Path("b"));
    EXPECT_EQ(m_skipped.First()[0].nError, EACCES);
    EXPECT_EQ(std::count(m_host.m_lines.begin(), m_host.m_lines.end(), ResultLine{"b : 0 バイト", 2})
                  + std::count(m_host.m_lines.begin(), m_host.m_lines.end(), ResultLine{"b : 0 バイト", 1}),
              1);
}

// Names of 255 bytes of Japanese text, folders nested far past PATH_MAX:
// walked like any other tree.
TEST_F(FolderWalkTest, NoLengthLimitOnNamesOrPaths)
{
    std::string strLongName;
    while (strLongName.size() + 3 <= 255)
        strLongName += "長";
    std::string strDeep;
    for (int i = 0; i < 45; ++i)
        strDeep += (i ? "/" : "") + strLongName;
    ASSERT_GT(strDeep.size(), 10000u);
    m_tree.MakeFolder(strDeep);
    std::string strOtherName;
    while (strOtherName.size() + 3 <= 255)
        strOtherName += "短";
    m_tree.WriteFile(strDeep + "/" + strLongName, "deep");
    m_tree.WriteFile(strOtherName, "top");

    ASSERT_TRUE(Walk(m_tree.Root(), true));
    EXPECT_TRUE(m_skipped.IsEmpty());
    const std::vector<Record> records = Records();
    EXPECT_EQ(std::count(records.begin(), records.end(), Record{strLongName, strDeep, 4, 0}), 1);
    EXPECT_EQ(std::count(records.begin(), records.end(), Record{strOtherName, "", 3, 0}), 1);
    EXPECT_EQ(m_pFolders->FullPathOf(*m_entries.GetAt(m_entries.GetCount() - 1)),
              CString(m_tree.Root().str() + "/" + strDeep + "/" + strLongName));
}

} // namespace
