#include "CRunState.h"
#include "CTempTree.h"
#include "CopyChoiceRules.h"
#include "SystemCalls.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using Choice = std::vector<int>;

// Four groups over two folders, "one" and "two", with known ages (seconds
// since the epoch), each member's record as a run leaves it:
//   0: one/a.txt (300), one/deep/longer/a.txt (100), one/b/a.txt (200)
//   1: one/x/p.bin (500), two/p.bin (500), two/q/p.bin (400)
//   2: one/deep/c1 (50), one/deep/c2 (60), one/deep/gone (gone since),
//      one/deep/swapped (another file under its name since; 10)
//   3: one/f1 (10, cannot be looked at), one/f2 (20), one/f3 (30)
//   4: one/lone (left alone after a move)
class CopyChoiceRulesTest : public testing::Test
{
protected:
    CopyChoiceRulesTest()
    {
        m_pFolders = std::make_shared<CFolderTable>(m_tree.Path("one"));
        m_nRoot2 = m_pFolders->AddSecondRoot(m_tree.Path("two"));
        m_state.m_groups.Reset(m_pFolders);
        AddGroup({{"one/a.txt", 300}, {"one/deep/longer/a.txt", 100}, {"one/b/a.txt", 200}});
        AddGroup({{"one/x/p.bin", 500}, {"two/p.bin", 500}, {"two/q/p.bin", 400}});
        AddGroup({{"one/deep/c1", 50}, {"one/deep/c2", 60}, {"one/deep/gone", 1}, {"one/deep/swapped", 70}});
        AddGroup({{"one/f1", 10}, {"one/f2", 20}, {"one/f3", 30}});
        AddGroup({{"one/lone", 10}});
        m_tree.Remove("one/deep/gone");
        // Written beside it, then renamed over it: surely another inode.
        m_tree.WriteFile("one/deep/new", "same bytes");
        SetAge("one/deep/new", 10);
        EXPECT_EQ(std::rename(m_tree.Path("one/deep/new").c_str(), m_tree.Path("one/deep/swapped").c_str()), 0);
    }

    struct Member
    {
        const char* pszPath;
        time_t nAge;
    };

    void AddGroup(const std::vector<Member>& members)
    {
        CEntryList<FileEntry>& group = m_state.m_groups[m_state.m_nGroupCount++];
        for (const Member& member : members) {
            m_tree.WriteFile(member.pszPath, "same bytes");
            SetAge(member.pszPath, member.nAge);
            group.AddTail(ListedRecord(member.pszPath));
        }
    }

    void SetAge(const std::string& path, time_t nAge)
    {
        const timespec times[2] = {{nAge, 0}, {nAge, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, m_tree.Path(path).c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
    }

    // The record a walk makes of the file, in its folder of the table.
    FileEntry ListedRecord(const std::string& path)
    {
        struct stat st;
        EXPECT_EQ(lstat(m_tree.Path(path).c_str(), &st), 0) << path;
        const bool bSide2 = path.compare(0, 4, "two/") == 0;
        uint32_t nFolder = bSide2 ? m_nRoot2 : CFolderTable::kRoot;
        size_t nStart = 4;
        for (size_t nSlash = path.find('/', nStart); nSlash != std::string::npos; nSlash = path.find('/', nStart)) {
            nFolder = FolderIn(nFolder, path.substr(nStart, nSlash - nStart));
            nStart = nSlash + 1;
        }
        FileEntry entry{m_pFolders->StoreName(path.substr(nStart)), static_cast<uint64_t>(st.st_size), nFolder,
                        FileEntry::File};
        entry.nDevice = m_pFolders->NumberDevice(st.st_dev);
        entry.nIno = st.st_ino;
        return entry;
    }

    uint32_t FolderIn(uint32_t nParent, const std::string& name)
    {
        for (uint32_t nFolder = 0; nFolder < m_pFolders->GetCount(); ++nFolder)
            if (!m_pFolders->IsRoot(nFolder) && m_pFolders->ParentOf(nFolder) == nParent
                && name == m_pFolders->NameOf(nFolder))
                return nFolder;
        return m_pFolders->AddFolder(nParent, m_pFolders->StoreName(name));
    }

    CTempTree m_tree;
    FolderTablePtr m_pFolders;
    uint32_t m_nRoot2 = 0;
    CRunState m_state;
};

struct RuleCase
{
    const char* pszName;
    CopyChoiceRule rule;
    const char* pszFolder; // below the tree, for UnderFolder
    std::vector<Choice> expected; // by group
};

TEST_F(CopyChoiceRulesTest, EveryRuleChoosesItsCopiesInEveryGroupAndKeepsOneOfEach)
{
    // f1 cannot be looked at: the age rules leave it where it is.
    const sys::CFaultScope unreadable([](sys::Call call, const char* pszName) {
        return call == sys::Call::Stat && std::strcmp(pszName, "f1") == 0 ? EACCES : 0;
    });
    const RuleCase cases[] = {
        {"first", CopyChoiceRule::KeepFirst, "", {{1, 2}, {1, 2}, {1, 2, 3}, {1, 2}, {}}},
        {"oldest", CopyChoiceRule::KeepOldest, "", {{0, 2}, {0, 1}, {1}, {2}, {}}},
        // p.bin of one/x and of two are as new: the first found stays.
        {"newest", CopyChoiceRule::KeepNewest, "", {{1, 2}, {1, 2}, {0}, {1}, {}}},
        {"shortest path", CopyChoiceRule::KeepShortestPath, "", {{1, 2}, {0, 2}, {1, 2, 3}, {1, 2}, {}}},
        {"folder 2", CopyChoiceRule::Folder2Copies, "", {{}, {1, 2}, {}, {}, {}}},
        {"under one/deep", CopyChoiceRule::UnderFolder, "one/deep", {{1}, {}, {1, 2, 3}, {}, {}}},
        {"under two/ written untidily", CopyChoiceRule::UnderFolder, "two//./", {{}, {1, 2}, {}, {}, {}}},
        // A name that only starts like the folder's is not in it.
        {"under one/de", CopyChoiceRule::UnderFolder, "one/de", {{}, {}, {}, {}, {}}},
        {"under the whole tree", CopyChoiceRule::UnderFolder, "", {{1, 2}, {1, 2}, {1, 2, 3}, {1, 2}, {}}},
    };
    for (const RuleCase& test : cases) {
        CCopyChoices choices;
        choices.Set(4, {0}); // an earlier choice: every rule replaces every group's
        ChooseInEveryGroup(test.rule, m_state, choices, m_tree.Path(test.pszFolder));
        for (size_t g = 0; g < test.expected.size(); ++g)
            EXPECT_EQ(choices.Of(static_cast<int>(g)), test.expected[g]) << test.pszName << ", group " << g;
    }
}

TEST_F(CopyChoiceRulesTest, NoFolderChoosesNothing)
{
    CCopyChoices choices;
    ChooseInEveryGroup(CopyChoiceRule::UnderFolder, m_state, choices, CString());
    EXPECT_EQ(choices.FileCount(), 0u);
}

} // namespace

// A group taken off the list stays out of every later rule, until a new result.
TEST_F(CopyChoiceRulesTest, AWithdrawnGroupIsOutOfEveryRule)
{
    CCopyChoices choices;
    ChooseInEveryGroup(CopyChoiceRule::KeepFirst, m_state, choices);
    choices.Withdraw(2);
    EXPECT_TRUE(choices.Of(2).empty());
    for (const CopyChoiceRule rule : {CopyChoiceRule::KeepFirst, CopyChoiceRule::KeepShortestPath}) {
        ChooseInEveryGroup(rule, m_state, choices);
        EXPECT_TRUE(choices.Of(2).empty());
        EXPECT_FALSE(choices.Of(0).empty());
    }
    choices.Set(2, {1});
    EXPECT_TRUE(choices.Of(2).empty());
    choices.Reset();
    ChooseInEveryGroup(CopyChoiceRule::KeepFirst, m_state, choices);
    EXPECT_EQ(choices.Of(2), (std::vector<int>{1, 2, 3}));
}
