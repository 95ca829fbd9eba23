/*
 * Checks ReplaceByLink on a real folder tree holding two files with equal bytes but separate
 * inodes. The fixture opens both parent folders and records both ids, Replace passes them on, and
 * the tests compare ids and folder listings afterwards. One test takes the successful path; the
 * other runs a table of injected system call errors and wrong ids.
 */
#include "CTempTree.h"
#include "FolderDescriptor.h"
#include "HardLinks.h"
#include "SystemCalls.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {

FileId IdOf(const CString& strPath)
{
    struct stat st{};
    // lstat describes the name itself, so a symlink put in a file's place would show its own
    // inode, not its target's.
    lstat(strPath.c_str(), &st);
    return {st.st_dev, st.st_ino};
}

class HardLinksTest : public testing::Test
{
protected:
    HardLinksTest()
    {
        m_tree.WriteFile("kept", "the kept bytes");
        m_tree.WriteFile("sub/copy", "the kept bytes");
        int nError = 0;
        m_nRootFd = OpenFolderPath(m_tree.Root(), nError);
        m_nSubFd = OpenFolderPath(m_tree.Path("sub"), nError);
        m_keptId = IdOf(m_tree.Path("kept"));
        m_copyId = IdOf(m_tree.Path("sub/copy"));
    }
    ~HardLinksTest() override
    {
        // Members are destroyed after this body, so both descriptors are closed before m_tree
        // removes the folders they refer to.
        CloseDescriptor(m_nRootFd);
        CloseDescriptor(m_nSubFd);
    }

    LinkReplacement Replace(const FileId& keptId, const FileId& copyId)
    {
        return ReplaceByLink(m_nRootFd, "kept", keptId, m_nSubFd, "copy", copyId);
    }

    CTempTree m_tree;
    int m_nRootFd = -1;
    int m_nSubFd = -1;
    FileId m_keptId, m_copyId;
};

TEST_F(HardLinksTest, TheCopysNameComesToNameTheKeptFileAndNothingElseIsLeft)
{
    const LinkReplacement replacement = Replace(m_keptId, m_copyId);

    EXPECT_EQ(replacement.status, LinkStatus::Replaced) << replacement.nError;
    EXPECT_EQ(IdOf(m_tree.Path("sub/copy")), m_keptId);
    EXPECT_EQ(ListFolder(m_tree.Path("sub")), std::vector<std::string>{"copy"});
}

// Whichever step fails, and whatever the names lead to by then, the copy's
// name still names the copy and no temporary name is left beside it.
TEST_F(HardLinksTest, EveryFailureLeavesTheCopyAsItWasAndNoTemporaryName)
{
    struct Case
    {
        const char* pszName;
        sys::Call failing;
        int nError;
        bool bWrongKept, bWrongCopy;
        LinkStatus status;
    };
    const Case cases[] = {
        {"link refused", sys::Call::Link, EMLINK, false, false, LinkStatus::Failed},
        {"failure between link and rename", sys::Call::Rename, EIO, false, false, LinkStatus::Failed},
        {"the swapped-out copy cannot be removed", sys::Call::Unlink, EBUSY, false, false, LinkStatus::Failed},
        {"the kept name names another file", sys::Call::Open, 0, true, false, LinkStatus::KeptNotTheFile},
        {"the copy's name names another file", sys::Call::Open, 0, false, true, LinkStatus::CopyNotTheFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        int nFailures = 0;
        // In the EMLINK row the first Link returns EMLINK and later ones 0. The last two rows
        // carry 0 and so inject nothing; the wrong id alone has to stop the replacement.
        const sys::CFaultScope fault([&](sys::Call call, const char*) {
            // Only the first such call fails: putting things back must work.
            return call == c.failing && c.nError != 0 && nFailures++ == 0 ? c.nError : 0;
        });
        const FileId other{m_keptId.dev, m_keptId.ino + 1000000};
        const LinkReplacement replacement = Replace(c.bWrongKept ? other : m_keptId, c.bWrongCopy ? other : m_copyId);

        EXPECT_EQ(replacement.status, c.status);
        EXPECT_EQ(replacement.nError, c.nError);
        // Both files hold the same bytes, so only the id shows that the name still leads to the
        // copy. The cases share one tree, so each relies on the one before leaving it intact.
        EXPECT_EQ(IdOf(m_tree.Path("sub/copy")), m_copyId);
        EXPECT_EQ(ReadWhole(m_tree.Path("sub/copy")), "the kept bytes");
        EXPECT_EQ(ListFolder(m_tree.Path("sub")), std::vector<std::string>{"copy"});
    }
}

} // namespace
