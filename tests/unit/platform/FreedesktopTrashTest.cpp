/*
 * Checks moves into the freedesktop trash: the home trash, the trash at the top of another mount,
 * name clashes, refusals and the info file beside each trashed entry. A move takes an open folder,
 * an entry name and the identity of the file meant, so the tests record device and inode first and
 * compare them afterwards to prove a rename rather than a copy. Tests that mount something or
 * change the time zone run in a child process, which reports its findings as text; empty text
 * means a pass. Where private mounts are not possible, those tests are skipped.
 */
#include "CFolderTable.h"
#include "CTempTree.h"
#include "OwnMountNamespace.h"
#include "FolderDescriptor.h"
#include "FreedesktopTrash.h"
#include "TrashInfo.h"
#include "SystemCalls.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <fstream>
#include <functional>
#include <regex>
#include <string>

namespace {

// lstat makes a dangling link count as existing; any failure to examine the path counts as absent.
bool Exists(const CString& strPath)
{
    struct stat st;
    return lstat(strPath.c_str(), &st) == 0;
}

// Device and inode together name the file; an inode number alone may recur on another file system.
FileId IdOf(const CString& strPath)
{
    struct stat st;
    EXPECT_EQ(lstat(strPath.c_str(), &st), 0) << strPath.str();
    return {st.st_dev, st.st_ino};
}

// Whether the path names that very file: a copy would be another.
bool IsThatFile(const CString& strPath, const FileId& id)
{
    struct stat st;
    return lstat(strPath.c_str(), &st) == 0 && FileId{st.st_dev, st.st_ino} == id;
}

// A folder of the tree, open for the trash to move one of its entries.
class COpenFolder
{
public:
    // A failed open is recorded as a test failure here and leaves a negative descriptor.
    explicit COpenFolder(const CString& strPath)
    {
        int nError = 0;
        m_nFd = OpenFolderPath(strPath, nError);
        EXPECT_GE(m_nFd, 0) << strPath.str();
    }
    ~COpenFolder() { CloseDescriptor(m_nFd); }
    // The descriptor is lent: it stays valid only as long as this object, which closes it.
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
    // Declared after m_tree because members are initialised in that order, and this one needs the
    // tree's path.
    CFreedesktopTrash m_trash{m_tree.Path("data")};
};

TEST_F(FreedesktopTrashTest, MovesAFileIntoTheHomeTrashWithItsInfo)
{
    m_tree.WriteFile("photos/a b.jpg", "bytes");
    const CString strFile = m_tree.Path("photos/a b.jpg");
    // Taken before the move, while the file is still under its first name. A rename keeps the
    // inode, so finding the same identity in the trash shows that nothing was copied.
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
    // The path is stored escaped, so the space in "a b.jpg" appears as %20.
    EXPECT_EQ(match[1].str(), TrashInfoPathText(strFile.view()).str());
}

TEST_F(FreedesktopTrashTest, ANameTheTrashHoldsAlreadyGetsANumber)
{
    for (const char* pszFolder : {"x", "y", "z"})
        m_tree.WriteFile(std::string(pszFolder) + "/same.txt", pszFolder);
    // Each file holds the name of its folder, so the contents show who got which name: x keeps
    // same.txt, y gets same.2.txt and z same.3.txt, with the number before the extension.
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

// A clean-up sends thousands of copies of one name (IMG_0001.jpg of every
// backup) to one trash, which may hold thousands of them from before: each
// still finds a free name, in a few tries, and none is taken twice.
TEST_F(FreedesktopTrashTest, ThousandsOfOneNameEachFindAFreeName)
{
    m_tree.MakeFolder("data/Trash/files");
    // Makes info files for m, then m.2 up to m.1500. The files folder stays empty, so these names
    // are held by their info files alone.
    for (int i = 0; i < 1500; ++i)
        m_tree.WriteFile("data/Trash/info/" + std::string(i == 0 ? "m" : "m." + std::to_string(i + 1)) + ".trashinfo", "");
    std::vector<CString> trashed;
    for (int i = 0; i < 300; ++i) {
        const std::string folder = "f" + std::to_string(i);
        // The content is the folder's own name, which ties each trashed path to the file that was
        // sent there.
        m_tree.WriteFile(folder + "/m", folder);
        COpenFolder open(m_tree.Path(folder));
        const TrashMove move = m_trash.Move(open.Fd(), "m", IdOf(m_tree.Path(folder + "/m")));
        ASSERT_EQ(move.status, TrashStatus::Moved) << i << ": " << move.nError;
        EXPECT_EQ(ReadWhole(move.strTrashedPath), folder);
        trashed.push_back(move.strTrashedPath);
    }
    // Sorting puts equal paths side by side, so adjacent_find reports any name given out twice.
    std::sort(trashed.begin(), trashed.end(), [](const CString& a, const CString& b) { return a.view() < b.view(); });
    EXPECT_EQ(std::adjacent_find(trashed.begin(), trashed.end()), trashed.end());
}

TEST_F(FreedesktopTrashTest, AnEntryThatIsNotTheFileAskedForIsPutBack)
{
    m_tree.WriteFile("a", "one");
    m_tree.WriteFile("b", "two");
    const FileId idOfB = IdOf(m_tree.Path("b"));

    COpenFolder folder(m_tree.Root());
    // The name says a while the identity says b, as if the entry had been swapped since it was
    // examined. The move must notice this and undo itself, leaving neither the file nor an info
    // file in the trash.
    const TrashMove move = m_trash.Move(folder.Fd(), "a", idOfB);

    EXPECT_EQ(move.status, TrashStatus::NotTheFile);
    EXPECT_EQ(ReadWhole(m_tree.Path("a")), "one");
    EXPECT_EQ(ListFolder(m_tree.Path("data/Trash/files")).size(), 0u);
    EXPECT_EQ(ListFolder(m_tree.Path("data/Trash/info")).size(), 0u);
}

TEST_F(FreedesktopTrashTest, AMissingEntryIsNotMovedAndLeavesNoInfo)
{
    m_tree.WriteFile("a", "one");
    // The identity comes from a real file that is then removed, so the move fails for the missing
    // name, not for a made-up identity.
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
    // Escaping works byte by byte with upper-case hex: the two bytes of one accented letter become
    // %C3%A9, and the percent sign itself becomes %25.
    EXPECT_EQ(TrashInfoPathText("/a b/\xC3\xA9%.txt"), CString("/a%20b/%C3%A9%25.txt"));
    // A newline must be escaped because the info file is read line by line; a byte that is not
    // valid UTF-8 is escaped like the others.
    EXPECT_EQ(TrashInfoPathText("/x\n\xFF~_-.y"), CString("/x%0A%FF~_-.y"));
}

// Runs work in a mount namespace of its own (the child reports what it
// found as text, empty for a pass). Without mount ids, the trash is told
// that the system gives none.
ChildReport InOwnMountNamespace(bool bWithoutMountIds, const std::function<std::string()>& work)
{
    // The leading :: picks the global helper; the plain name would find this wrapper instead.
    return ::InOwnMountNamespace([&] {
        // The fault is set up inside the work passed on, so it covers just this run and ends with
        // the scope.
        const sys::CFaultScope noMountIds([&](sys::Call call, const char*) {
            return bWithoutMountIds && call == sys::Call::MountId ? ENOSYS : 0;
        });
        return work();
    });
}

// To be called only in the child: on failure it ends the process with the status that ExpectPassed
// turns into a skip.
void MountTmpfs(const CString& strMountPoint)
{
    if (mount("tmpfs", strMountPoint.c_str(), "tmpfs", 0, "mode=0755") != 0)
        _exit(kNoOwnMounts);
}

CString OwnTrashOf(const CString& strTop)
{
    return JoinPath(strTop, CString::Formatted(".Trash-%u", geteuid()).view());
}

// Writes sub/a.txt under strTop and moves it to the trash; the move, and
// what the file was.
struct MovedFile
{
    CString strFile;
    FileId id;
    TrashMove move;
};

// In the read-only case sub/a.txt is there already and neither mkdir nor the write can change
// anything. Their results are therefore not checked, and the move is tried on whatever file stands
// there.
MovedFile MoveNewFile(const CString& strTop, const CString& strDataFolder)
{
    MovedFile moved;
    moved.strFile = JoinPath(strTop, "sub/a.txt");
    mkdir(JoinPath(strTop, "sub").c_str(), 0755);
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // file is identified and moved.
    std::ofstream(moved.strFile.str()) << "on another mount";
    moved.id = IdOf(moved.strFile);
    CFreedesktopTrash trash(strDataFolder);
    int nError = 0;
    const int nFd = OpenFolderPath(JoinPath(strTop, "sub"), nError);
    moved.move = trash.Move(nFd, "a.txt", moved.id);
    CloseDescriptor(nFd);
    return moved;
}

// What is wrong with a move into the trash strTrash: empty when the file
// is there, the very file (nothing copied), named by its path below the
// mount's top.
std::string MovedInto(const MovedFile& moved, const CString& strTrash)
{
    // Problems are gathered so that one run shows them together; a move that did not happen
    // returns early because the later checks would say nothing more.
    std::string report;
    if (moved.move.status != TrashStatus::Moved)
        return "not moved: " + std::to_string(moved.move.nError) + "\n";
    if (moved.move.strTrashFolder != strTrash)
        report += "trash folder " + moved.move.strTrashFolder.str() + "\n";
    if (Exists(moved.strFile))
        report += "still in its folder\n";
    if (!IsThatFile(JoinPath(strTrash, "files/a.txt"), moved.id))
        report += "not that very file in the trash\n";
    const std::string info = ReadWhole(JoinPath(strTrash, "info/a.txt.trashinfo"));
    // A trash on a mount records the path relative to that mount's top, unlike the home trash with
    // its full path. The newlines on both sides make the whole line match.
    if (info.find("\nPath=sub/a.txt\n") == std::string::npos)
        report += "info: " + info + "\n";
    return report;
}

std::string HomeTrashIsEmpty(const CString& strDataFolder)
{
    const bool bEmpty = ListFolder(JoinPath(strDataFolder, "Trash/files")).empty()
        && ListFolder(JoinPath(strDataFolder, "Trash/info")).empty();
    return bEmpty ? "" : "something went to the home trash\n";
}

class FreedesktopTrashMountTest : public FreedesktopTrashTest
{
protected:
    // The home trash's folders exist from the start, so HomeTrashIsEmpty has something to list
    // even when the trash never touches them.
    void SetUp() override
    {
        m_tree.MakeFolder("mnt");
        m_tree.MakeFolder("data/Trash/files");
        m_tree.MakeFolder("data/Trash/info");
    }

    void ExpectPassed(const ChildReport& report)
    {
        // The skip returns from this function only, so a loop over cases carries on with its next
        // one.
        if (report.nExitStatus == kNoOwnMounts)
            GTEST_SKIP() << "no private mount can be made here";
        EXPECT_EQ(report.nExitStatus, 0);
        EXPECT_EQ(report.text, "");
    }
};

TEST_F(FreedesktopTrashMountTest, AFileOnAnotherMountGoesToThatMountsTrashOrIsRefusedWithTheReason)
{
    const CString strMount = m_tree.Path("mnt");
    const CString strData = m_tree.Path("data");
    for (const bool bWithoutMountIds : {false, true})
        for (const bool bReadOnly : {false, true}) {
            SCOPED_TRACE(std::string(bReadOnly ? "read-only mount" : "writable mount")
                         + (bWithoutMountIds ? ", no mount ids" : ""));
            ExpectPassed(InOwnMountNamespace(bWithoutMountIds, [&] {
                MountTmpfs(strMount);
                if (bReadOnly) {
                    // The file has to be written before the remount, as nothing can be created on
                    // the mount afterwards.
                    mkdir(JoinPath(strMount, "sub").c_str(), 0755);
                    std::ofstream(JoinPath(strMount, "sub/a.txt").str()) << "on another mount";
                    if (mount(nullptr, strMount.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
                        _exit(kNoOwnMounts);
                    const MovedFile moved = MoveNewFile(strMount, strData);
                    std::string report = HomeTrashIsEmpty(strData);
                    if (moved.move.status != TrashStatus::Failed || moved.move.nError != EROFS)
                        report += "not refused for a read-only mount: " + std::to_string(moved.move.nError) + "\n";
                    // A refused move still names the trash folder it was meant for.
                    if (moved.move.strTrashFolder != OwnTrashOf(strMount))
                        report += "trash folder " + moved.move.strTrashFolder.str() + "\n";
                    if (ReadWhole(moved.strFile) != "on another mount")
                        report += "file touched\n";
                    return report;
                }
                return MovedInto(MoveNewFile(strMount, strData), OwnTrashOf(strMount)) + HomeTrashIsEmpty(strData);
            }));
        }
}

// A bind mount shows the home trash's own file system at another place; a
// rename cannot leave it, so it has a trash at its own top.
TEST_F(FreedesktopTrashMountTest, AFileUnderABindMountGoesToThatMountsOwnTrash)
{
    // The source lies in the same tree as the home trash, so both have the same device number and
    // only the mount tells them apart.
    m_tree.MakeFolder("shown");
    const CString strMount = m_tree.Path("mnt");
    const CString strData = m_tree.Path("data");
    ExpectPassed(InOwnMountNamespace(false, [&] {
        if (mount(m_tree.Path("shown").c_str(), strMount.c_str(), nullptr, MS_BIND, nullptr) != 0)
            _exit(kNoOwnMounts);
        return MovedInto(MoveNewFile(strMount, strData), OwnTrashOf(strMount)) + HomeTrashIsEmpty(strData);
    }));
}

// Where the system cannot tell mounts apart, the device decides as it
// did: the bind mount's file looks at home, and the rename is refused
// rather than anything copied.
TEST_F(FreedesktopTrashMountTest, WithoutMountIdsABindMountsFileIsRefusedAndNotCopied)
{
    m_tree.MakeFolder("shown");
    const CString strMount = m_tree.Path("mnt");
    const CString strData = m_tree.Path("data");
    ExpectPassed(InOwnMountNamespace(true, [&] {
        if (mount(m_tree.Path("shown").c_str(), strMount.c_str(), nullptr, MS_BIND, nullptr) != 0)
            _exit(kNoOwnMounts);
        const MovedFile moved = MoveNewFile(strMount, strData);
        std::string report = HomeTrashIsEmpty(strData);
        // rename gives EXDEV between two mounts even when they show one file system, and that
        // error must come back unchanged.
        if (moved.move.status != TrashStatus::Failed || moved.move.nError != EXDEV)
            report += "not refused: " + std::to_string(moved.move.nError) + "\n";
        if (!IsThatFile(moved.strFile, moved.id) || ReadWhole(moved.strFile) != "on another mount")
            report += "file touched\n";
        return report;
    }));
}

// $topdir/.Trash is the administrator's shared trash only as a real folder
// with the sticky bit, holding a real folder of ours; anything else could
// be another user's trap, and $topdir/.Trash-$uid is used instead.
TEST_F(FreedesktopTrashMountTest, TheSharedTrashIsUsedOnlyWhenItIsARealStickyFolder)
{
    const CString strMount = m_tree.Path("mnt");
    const CString strData = m_tree.Path("data");
    // chmod follows mkdir because the umask could remove bits from the mode, and the cases depend
    // on the exact bits, the sticky one included.
    const auto makeFolder = [](const CString& strPath, mode_t nMode) {
        mkdir(strPath.c_str(), 0700);
        chmod(strPath.c_str(), nMode);
    };
    const auto sharedTrash = [&] { return JoinPath(strMount, ".Trash"); };
    // For user 1000 this is .Trash/1000 under the mount, whereas OwnTrashOf gives .Trash-1000
    // beside it.
    const auto ownShared = [&] { return JoinPath(sharedTrash(), std::to_string(geteuid())); };
    struct Case
    {
        const char* pszName;
        std::function<void()> setUp;
        bool bShared;
    };
    // The sticky case does not make the user's own folder in .Trash, so the trash has to create
    // it. The other three must fall back to the user's separate trash.
    const Case cases[] = {
        {"sticky folder", [&] { makeFolder(sharedTrash(), 01777); }, true},
        {"no sticky bit", [&] { makeFolder(sharedTrash(), 0777); }, false},
        {"link to a sticky folder",
         [&] {
             makeFolder(JoinPath(strMount, "elsewhere"), 01777);
             symlink("elsewhere", sharedTrash().c_str());
         },
         false},
        {"own folder in it is a link",
         [&] {
             makeFolder(sharedTrash(), 01777);
             makeFolder(JoinPath(strMount, "elsewhere"), 0700);
             // A relative link is resolved from the folder that holds it, so from inside .Trash
             // this leads to "elsewhere" at the mount's top.
             symlink("../elsewhere", ownShared().c_str());
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        ExpectPassed(InOwnMountNamespace(false, [&] {
            MountTmpfs(strMount);
            // Runs after the mount, inside the child; folders made earlier would be hidden beneath
            // the new file system.
            c.setUp();
            const CString strExpected = c.bShared ? ownShared() : OwnTrashOf(strMount);
            return MovedInto(MoveNewFile(strMount, strData), strExpected) + HomeTrashIsEmpty(strData);
        }));
    }
}

// The deletion date is the local time where the user is, to the second.
TEST_F(FreedesktopTrashTest, TheDeletionDateIsTheLocalTimeOfTheUsersZone)
{
    const CString strData = m_tree.Path("data");
    struct Zone
    {
        const char* pszZone; // as TZ names it: east of Greenwich is negative there
        long nEastOfUtc;     // seconds
    };
    for (const Zone& zone : {Zone{"JST-9", 9 * 3600}, Zone{"EST+5", -5 * 3600}, Zone{"UTC0", 0}}) {
        const char* pszZone = zone.pszZone;
        SCOPED_TRACE(pszZone);
        // TZ belongs to the whole process, so each zone gets a child and the test process keeps
        // its own.
        const ChildReport report = RunInChildProcess([&] {
            setenv("TZ", pszZone, 1);
            tzset();
            // The move may happen in any second between the two readings, so each second from
            // before to after is accepted.
            const std::time_t before = std::time(nullptr);
            // The file is named after the zone, so files that earlier children left in the shared
            // tree do not clash with it.
            m_tree.WriteFile(pszZone, "a");
            COpenFolder folder(m_tree.Root());
            const TrashMove move = CFreedesktopTrash(strData).Move(folder.Fd(), pszZone, IdOf(m_tree.Path(pszZone)));
            const std::time_t after = std::time(nullptr);
            if (move.status != TrashStatus::Moved)
                return "not moved: " + std::to_string(move.nError);

            const std::string info = ReadWhole(Info(pszZone));
            for (std::time_t t = before; t <= after; ++t) {
                // Shifting the time and then reading it as UTC gives the local clock without using
                // the zone setting under test: 20:00 UTC plus 32400 seconds is 05:00 the next day
                // for JST-9.
                const std::time_t shifted = t + zone.nEastOfUtc;
                std::tm local{};
                gmtime_r(&shifted, &local);
                char szDate[64];
                // The newlines around the date make the search match the complete line, with
                // nothing after the seconds.
                std::strftime(szDate, sizeof szDate, "\nDeletionDate=%Y-%m-%dT%H:%M:%S\n", &local);
                if (info.find(szDate) != std::string::npos)
                    return std::string();
            }
            return "not the local time: " + info;
        });
        EXPECT_EQ(report.nExitStatus, 0);
        EXPECT_EQ(report.text, "");
    }
}

} // namespace
