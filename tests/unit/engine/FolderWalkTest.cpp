#include "CRecordingHost.h"
#include "CTempTree.h"
#include "FolderWalk.h"

#include <gtest/gtest.h>

#include <algorithm>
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

std::vector<Record> Records(const CEntryList<FileEntry>& entries)
{
    std::vector<Record> records;
    for (int i = 0; i < entries.GetCount(); ++i) {
        const FileEntry& entry = *entries.GetAt(i);
        records.push_back({entry.szName, entry.szSubPath, entry.nSize, entry.nState});
    }
    return records;
}

bool IsFolder(const CString& strPath)
{
    struct stat st;
    return stat(strPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

uint64_t SizeOf(const CString& strPath)
{
    struct stat st;
    return lstat(strPath.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
}

// What a walk must produce for a tree without link cycles: every folder's
// entries in the order the folder lists them, folders in the order their
// records were made.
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
                expected.records.push_back({strName, strSub, 0, bIncludeSubfolders ? 2 : 1});
                expected.lines.push_back({CString::Formatted("<%s> directory", strName.c_str()), 0});
                if (bIncludeSubfolders)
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
        return WalkFolder(m_host, m_cancel, strRoot, bIncludeSubfolders, m_entries);
    }

    CTempTree m_tree;
    CRecordingHost m_host;
    CNamedEvent m_event{kCancelEventName};
    CCancelSignal m_cancel{m_event};
    CEntryList<FileEntry> m_entries;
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
    EXPECT_EQ(Records(m_entries), expected.records);
    const auto bigLine = std::find_if(m_host.m_lines.begin(), m_host.m_lines.end(),
                                      [](const ResultLine& line) { return line.strText.str().starts_with("big "); });
    ASSERT_NE(bigLine, m_host.m_lines.end());
    EXPECT_EQ(bigLine->strText.str(), "big : 5368709123 バイト");

    // Folders, links to files, dangling links and empty files all go.
    RemoveZeroSizeEntries(m_entries);
    std::vector<Record> kept;
    std::copy_if(expected.records.begin(), expected.records.end(), std::back_inserter(kept),
                 [](const Record& r) { return r.nSize != 0; });
    EXPECT_EQ(Records(m_entries), kept);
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
    const std::vector<Record> records = Records(m_entries);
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

TEST_F(FolderWalkTest, AFolderReachedAgainThroughALinkIsListedButWalkedOnce)
{
    m_tree.WriteFile("real/x", "data");
    m_tree.MakeSymlink("real", "alias");
    m_tree.MakeSymlink(".", "loop");
    m_tree.MakeSymlink("..", "real/up");

    ASSERT_TRUE(Walk(m_tree.Root(), true));
    const std::vector<Record> records = Records(m_entries);
    std::map<std::string, int> folderRecords;
    int nFileRecords = 0;
    for (const Record& r : records) {
        if (r.nState == FileEntry::File) {
            ++nFileRecords;
            EXPECT_EQ(r.strName, "x");
            EXPECT_TRUE(r.strSubPath == "real" || r.strSubPath == "alias") << r.strSubPath;
        } else {
            EXPECT_EQ(r.nState, FileEntry::FolderWalked);
            ++folderRecords[r.strName];
        }
    }
    EXPECT_EQ(nFileRecords, 1);
    EXPECT_EQ(folderRecords, (std::map<std::string, int>{{"real", 1}, {"alias", 1}, {"loop", 1}, {"up", 1}}));
    EXPECT_EQ(m_host.m_lines.size(), records.size());
}

// A pending folder whose listing cannot start still costs one record: a
// nameless file of size 0, which the filter drops.
TEST_F(FolderWalkTest, AFolderThatCannotBeListedLeavesOneNamelessRecord)
{
    const size_t nLongName = 258 - (m_tree.Root().GetLength() + 1);
    ASSERT_LE(nLongName, 255u) << "temp folder path too short for this fixture";
    struct Case
    {
        const char* pszName;
        std::string strFolder;
        bool bRemoveWhenFound;
    };
    const Case cases[] = {
        {"removed after it was found", "gone", true},
        {"pattern too long", std::string(nLongName, 'L'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        CTempTree tree;
        tree.MakeFolder(c.strFolder);
        CRecordingHost host;
        const CString strFolderLine = CString::Formatted("<%s> directory", c.strFolder.c_str());
        host.m_onAddResultLine = [&](const ResultLine& line) {
            if (c.bRemoveWhenFound && line.strText == strFolderLine)
                tree.Remove(c.strFolder);
        };
        CEntryList<FileEntry> entries;
        ASSERT_TRUE(WalkFolder(host, m_cancel, tree.Root(), true, entries));
        EXPECT_EQ(host.m_lines, (std::vector<ResultLine>{{strFolderLine, 0}, {" : 0 バイト", 2}}));
        EXPECT_EQ(Records(entries), (std::vector<Record>{{c.strFolder, "", 0, 2}, {"", c.strFolder, 0, 0}}));
        RemoveZeroSizeEntries(entries);
        EXPECT_EQ(entries.GetCount(), 0);
    }
}

} // namespace
