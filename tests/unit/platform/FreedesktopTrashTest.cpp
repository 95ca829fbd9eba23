#include "CFolderTable.h"
#include "CTempTree.h"
#include "ChildProcess.h"
#include "FolderDescriptor.h"
#include "FreedesktopTrash.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <string>

namespace {

bool Exists(const CString& strPath)
{
    struct stat st;
    return lstat(strPath.c_str(), &st) == 0;
}

FileId IdOf(const CString& strPath)
{
    struct stat st;
    EXPECT_EQ(lstat(strPath.c_str(), &st), 0) << strPath.str();
    return {st.st_dev, st.st_ino};
}

// A folder of the tree, open for the trash to move one of its entries.
class COpenFolder
{
public:
    explicit COpenFolder(const CString& strPath)
    {
        int nError = 0;
        m_nFd = OpenFolderPath(strPath, nError);
        EXPECT_GE(m_nFd, 0) << strPath.str();
    }
    ~COpenFolder() { CloseDescriptor(m_nFd); }
    int Fd() const { return m_nFd; }

private:
    int m_nFd;
};

class FreedesktopTrashTest : public testing::Test
{
protected:
    CString Trashed(std::string_view name) const { return m_tree.Path("data/Trash/files/" + std::string(name)); }
    CString Info(std::string_view name) const
    {
        return m_tree.Path("data/Trash/info/" + std::string(name) + ".trashinfo");
    }

    CTempTree m_tree;
    CFreedesktopTrash m_trash{m_tree.Path("data")};
};

TEST_F(FreedesktopTrashTest, MovesAFileIntoTheHomeTrashWithItsInfo)
{
    m_tree.WriteFile("photos/a b.jpg", "bytes");
    const CString strFile = m_tree.Path("photos/a b.jpg");
    const FileId id = IdOf(strFile);

    COpenFolder folder(m_tree.Path("photos"));
    const TrashMove move = m_trash.Move(folder.Fd(), "a b.jpg", id);

    ASSERT_EQ(move.status, TrashStatus::Moved) << move.nError;
    EXPECT_FALSE(Exists(strFile));
    EXPECT_EQ(move.strTrashFolder, m_tree.Path("data/Trash"));
    EXPECT_EQ(move.strTrashedPath, Trashed("a b.jpg"));
    EXPECT_EQ(IdOf(Trashed("a b.jpg")), id);
    EXPECT_EQ(ReadWhole(Trashed("a b.jpg")), "bytes");
    // The home trash names the file by its full path.
    const std::regex info("\\[Trash Info\\]\nPath=(.*)\nDeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n");
    std::smatch match;
    const std::string text = ReadWhole(Info("a b.jpg"));
    ASSERT_TRUE(std::regex_match(text, match, info)) << text;
    EXPECT_EQ(match[1].str(), TrashInfoPathText(strFile.view()).str());
}

TEST_F(FreedesktopTrashTest, ANameTheTrashHoldsAlreadyGetsANumber)
{
    for (const char* pszFolder : {"x", "y", "z"})
        m_tree.WriteFile(std::string(pszFolder) + "/same.txt", pszFolder);
    for (const char* pszFolder : {"x", "y", "z"}) {
        COpenFolder folder(m_tree.Path(pszFolder));
        const TrashMove move = m_trash.Move(folder.Fd(), "same.txt", IdOf(m_tree.Path(std::string(pszFolder) + "/same.txt")));
        ASSERT_EQ(move.status, TrashStatus::Moved) << move.nError;
    }
    EXPECT_EQ(ReadWhole(Trashed("same.txt")), "x");
    EXPECT_EQ(ReadWhole(Trashed("same.2.txt")), "y");
    EXPECT_EQ(ReadWhole(Trashed("same.3.txt")), "z");
    for (const char* pszName : {"same.txt", "same.2.txt", "same.3.txt"})
        EXPECT_TRUE(Exists(Info(pszName))) << pszName;
}

TEST_F(FreedesktopTrashTest, AnEntryThatIsNotTheFileAskedForIsPutBack)
{
    m_tree.WriteFile("a", "one");
    m_tree.WriteFile("b", "two");
    const FileId idOfB = IdOf(m_tree.Path("b"));

    COpenFolder folder(m_tree.Root());
    const TrashMove move = m_trash.Move(folder.Fd(), "a", idOfB);

    EXPECT_EQ(move.status, TrashStatus::NotTheFile);
    EXPECT_EQ(ReadWhole(m_tree.Path("a")), "one");
    EXPECT_EQ(ListFolder(m_tree.Path("data/Trash/files")).size(), 0u);
    EXPECT_EQ(ListFolder(m_tree.Path("data/Trash/info")).size(), 0u);
}

TEST_F(FreedesktopTrashTest, AMissingEntryIsNotMovedAndLeavesNoInfo)
{
    m_tree.WriteFile("a", "one");
    const FileId id = IdOf(m_tree.Path("a"));
    m_tree.Remove("a");

    COpenFolder folder(m_tree.Root());
    const TrashMove move = m_trash.Move(folder.Fd(), "a", id);

    EXPECT_EQ(move.status, TrashStatus::Failed);
    EXPECT_EQ(move.nError, ENOENT);
    EXPECT_EQ(ListFolder(m_tree.Path("data/Trash/info")).size(), 0u);
}

TEST(TrashInfoPathText, EscapesEverythingButPlainCharactersAndSlashes)
{
    EXPECT_EQ(TrashInfoPathText("/a b/\xC3\xA9%.txt"), CString("/a%20b/%C3%A9%25.txt"));
    EXPECT_EQ(TrashInfoPathText("/x\n\xFF~_-.y"), CString("/x%0A%FF~_-.y"));
}

// A mount of its own for a child process: a tmpfs in a private mount
// namespace, so nothing outside the test sees it or its trash. The child
// reports what it found as text (empty: a pass); it exits with 77 where no
// such mount can be made.
ChildReport InChildWithOwnMount(const CString& strMountPoint, bool bReadOnly, const CString& strDataFolder)
{
    return RunInChildProcess([&] {
        std::string report;
        const auto fail = [&](const std::string& strWhat) { report += strWhat + "\n"; };
        const uid_t uid = geteuid();
        if (unshare(CLONE_NEWNS) != 0) {
            // Without the right to mount here, a user namespace gives it.
            if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
                _exit(77);
            std::ofstream("/proc/self/setgroups") << "deny";
            std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
        }
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || mount("tmpfs", strMountPoint.c_str(), "tmpfs", 0, "mode=0755") != 0)
            _exit(77);
        const CString strFile = JoinPath(strMountPoint, "sub/a.txt");
        mkdir(JoinPath(strMountPoint, "sub").c_str(), 0755);
        std::ofstream(strFile.str()) << "on another mount";
        const FileId id = IdOf(strFile);
        if (bReadOnly && mount(nullptr, strMountPoint.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
            _exit(77);

        CFreedesktopTrash trash(strDataFolder);
        int nError = 0;
        const int nFd = OpenFolderPath(JoinPath(strMountPoint, "sub"), nError);
        const TrashMove move = trash.Move(nFd, "a.txt", id);
        CloseDescriptor(nFd);

        const CString strOwnTrash = JoinPath(strMountPoint, CString::Formatted(".Trash-%u", geteuid()).view());
        if (move.strTrashFolder != strOwnTrash)
            fail("trash folder " + move.strTrashFolder.str());
        if (bReadOnly) {
            if (move.status != TrashStatus::Failed || move.nError != EROFS)
                fail("not refused for a read-only mount: " + std::to_string(move.nError));
            if (ReadWhole(strFile) != "on another mount")
                fail("file touched");
        } else {
            if (move.status != TrashStatus::Moved)
                fail("not moved: " + std::to_string(move.nError));
            if (Exists(strFile))
                fail("still in its folder");
            if (ReadWhole(JoinPath(strOwnTrash, "files/a.txt")) != "on another mount")
                fail("not in the mount's trash");
            // A mount's trash names the file by its path below the mount.
            const std::string info = ReadWhole(JoinPath(strOwnTrash, "info/a.txt.trashinfo"));
            if (info.find("\nPath=sub/a.txt\n") == std::string::npos)
                fail("info: " + info);
        }
        if (!ListFolder(JoinPath(strDataFolder, "Trash/files")).empty())
            fail("something went to the home trash");
        return report;
    });
}

TEST_F(FreedesktopTrashTest, AFileOnAnotherMountGoesToThatMountsTrashOrIsRefusedWithTheReason)
{
    m_tree.MakeFolder("mnt");
    m_tree.MakeFolder("data/Trash/files");
    for (const bool bReadOnly : {false, true}) {
        SCOPED_TRACE(bReadOnly ? "read-only mount" : "writable mount");
        const ChildReport report = InChildWithOwnMount(m_tree.Path("mnt"), bReadOnly, m_tree.Path("data"));
        if (report.nExitStatus == 77)
            GTEST_SKIP() << "no private mount can be made here";
        EXPECT_EQ(report.nExitStatus, 0);
        EXPECT_EQ(report.text, "");
    }
}

} // namespace
