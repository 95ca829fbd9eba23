/*
 * Checks an event shared through a file: its signal, the folder its file goes to, and what happens
 * when that file is damaged. Two objects opened by one name, in one process or two, meet in that
 * file, so a raise through one is read by the other. The file outlives the objects, so tests that
 * use the XDG_RUNTIME_DIR they were started with reset the event before relying on it. The folder
 * test instead points the environment at a fresh tree for each case. ModeOf and ReadWholeFile look
 * at the disk directly, apart from the class under test.
 */
#include "CNamedEvent.h"
#include "CRecordingHost.h"
#include "CTempTree.h"
#include "RuntimeFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sstream>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Sets an environment variable for a scope and puts the old value back.
class CScopedEnv
{
public:
    // A null value unsets the variable instead of making it empty, so a test can tell the two
    // states apart.
    CScopedEnv(const char* pszName, const char* pszValue) : m_strName(pszName)
    {
        // The text is copied because the pointer from getenv may no longer hold the old value once
        // setenv or unsetenv has run.
        if (const char* pszOld = std::getenv(pszName))
            m_old = pszOld;
        if (pszValue)
            setenv(pszName, pszValue, 1);
        else
            unsetenv(pszName);
    }
    ~CScopedEnv()
    {
        if (m_old)
            setenv(m_strName.c_str(), m_old->c_str(), 1);
        else
            unsetenv(m_strName.c_str());
    }

private:
    std::string m_strName;
    // Empty when the variable was not set before; the destructor then unsets it rather than
    // leaving an empty value.
    std::optional<std::string> m_old;
};

// Permission bits without the file type, so a regular file of 0100600 gives 0600. lstat looks at a
// link itself, and 0 stands for a path that cannot be examined, which the tests use to show that
// nothing was created.
mode_t ModeOf(const CString& strPath)
{
    struct stat st;
    return lstat(strPath.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A file that cannot be opened gives an empty string, so a comparison with non-empty text also
// shows that the file exists.
std::string ReadWholeFile(const CString& strPath)
{
    std::ifstream in(strPath.c_str(), std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

TEST(CNamedEventTest, ObjectsOfOneNameShareOneSignal)
{
    CNamedEvent first(kCancelEventName);
    ASSERT_TRUE(first.IsValid());
    // A raise may remain in the file from earlier use, and opening keeps it, so the starting state
    // has to be set here.
    first.Reset();
    CNamedEvent second(kCancelEventName);
    ASSERT_TRUE(second.IsValid());
    EXPECT_FALSE(second.IsRaised());

    EXPECT_TRUE(first.Raise());
    EXPECT_TRUE(second.IsRaised());
    EXPECT_TRUE(first.IsRaised()) << "manual reset: a poll does not clear it";
    {
        CNamedEvent third(kCancelEventName);
        EXPECT_TRUE(third.IsRaised()) << "opening an existing event keeps its state";
    }
    second.Reset();
    EXPECT_FALSE(first.IsRaised()) << "a poll right after a reset says go on";

    // This needs XDG_RUNTIME_DIR to be set and to be accepted as a private folder; otherwise the
    // event's file would be elsewhere.
    const CString strFile = CString::Formatted("%s/%s", std::getenv("XDG_RUNTIME_DIR"), kCancelEventName);
    EXPECT_EQ(ModeOf(strFile), 0600u);
}

TEST(CNamedEventTest, ARaiseInAnotherProcessIsSeen)
{
    CNamedEvent event(kCancelEventName);
    // The reset comes before the fork, so a raise seen afterwards can only have come after this
    // point.
    event.Reset();
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The child opens the event by name rather than using the inherited object, as an
        // unrelated process would. _exit then ends it without running the parent's test clean-up a
        // second time.
        CNamedEvent other(kCancelEventName);
        _exit(other.Raise() ? 0 : 1);
    }
    int nStatus = 0;
    // Once the child has been waited for, its raise is complete, so a single poll is enough and no
    // delay is needed.
    ASSERT_EQ(waitpid(pid, &nStatus, 0), pid);
    ASSERT_TRUE(WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0);
    EXPECT_TRUE(event.IsRaised());
    // Leaves the shared event lowered for whatever opens the same name next.
    event.Reset();
}

// Where the event goes, depending on what XDG_RUNTIME_DIR and the cache
// folder hold: only folders of ours that nobody else can enter are used, and
// never a name in a folder that others can write to (another user made
// TMPDIR/pairwick-<uid> first in every case).
TEST(CNamedEventTest, LivesOnlyInAPrivateFolderOfOurs)
{
    enum class Where { Runtime, Cache, HomeCache, Nowhere };
    enum class Prepared { None, Private, Open, LinkToPrivate, OthersPrivate };
    enum class Cache { Set, Unset, Relative };
    // One row sets up the folders and variables and names the place expected. In "cache folder is
    // a link" the runtime folder is open to others and the cache folder is a link, so the result
    // is Nowhere: a rejected cache folder does not lead on to HOME.
    struct Case
    {
        const char* pszName;
        std::optional<Prepared> runtime;  // nullopt: XDG_RUNTIME_DIR unset
        Prepared cacheFolder;             // what $XDG_CACHE_HOME/pairwick is beforehand
        Cache cache;
        bool bHome;                       // HOME set
        Where where;
    };
    const Case cases[] = {
        {"private runtime folder", Prepared::Private, Prepared::None, Cache::Set, true, Where::Runtime},
        {"runtime folder open to others", Prepared::Open, Prepared::None, Cache::Set, true, Where::Cache},
        {"runtime folder is a link", Prepared::LinkToPrivate, Prepared::None, Cache::Set, true, Where::Cache},
        {"runtime folder of another user", Prepared::OthersPrivate, Prepared::None, Cache::Set, true, Where::Cache},
        {"no runtime folder", std::nullopt, Prepared::None, Cache::Set, true, Where::Cache},
        {"cache folder already made", std::nullopt, Prepared::Private, Cache::Set, true, Where::Cache},
        {"cache folder open to others", std::nullopt, Prepared::Open, Cache::Set, true, Where::Nowhere},
        {"cache folder is a link", Prepared::Open, Prepared::LinkToPrivate, Cache::Set, true, Where::Nowhere},
        {"cache folder of another user", std::nullopt, Prepared::OthersPrivate, Cache::Set, true, Where::Nowhere},
        {"no cache variable", std::nullopt, Prepared::None, Cache::Unset, true, Where::HomeCache},
        {"relative cache variable", std::nullopt, Prepared::None, Cache::Relative, true, Where::HomeCache},
        {"no home variable", std::nullopt, Prepared::None, Cache::Set, false, Where::Cache},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        // An unset runtime compares unequal to every Prepared value, so nullopt needs no check of
        // its own.
        const bool bOthers = c.runtime == Prepared::OthersPrivate || c.cacheFolder == Prepared::OthersPrivate;
        if (bOthers && geteuid() != 0)
            continue;  // only the superuser can make a folder another user owns
        CTempTree tree;
        tree.MakeFolder("home");
        tree.MakeFolder("cache");
        tree.MakeFolder("elsewhere");
        const CString strSquatted = tree.Path(CString::Formatted("tmp/pairwick-%u", geteuid()).str());
        // MakeFolder takes a path relative to the tree, so the root and the slash after it are cut
        // off.
        tree.MakeFolder(strSquatted.view().substr(tree.Root().GetLength() + 1));
        // The mode is set separately because the umask may take bits away from a folder as it is
        // made.
        ASSERT_EQ(chmod(strSquatted.c_str(), 0777), 0);
        // Prepared::None makes nothing, which leaves the path free for the code under test to
        // create.
        const auto prepare = [&](const CString& strPath, Prepared prepared) {
            if (prepared == Prepared::Private || prepared == Prepared::OthersPrivate) {
                ASSERT_EQ(mkdir(strPath.c_str(), 0700), 0);
                if (prepared == Prepared::OthersPrivate) {
                    ASSERT_EQ(chown(strPath.c_str(), 65534, 65534), 0);
                }
            } else if (prepared == Prepared::Open) {
                ASSERT_EQ(mkdir(strPath.c_str(), 0755), 0);
                ASSERT_EQ(chmod(strPath.c_str(), 0755), 0);
            } else if (prepared == Prepared::LinkToPrivate) {
                ASSERT_EQ(symlink(tree.Path("elsewhere").c_str(), strPath.c_str()), 0);
            }
        };
        prepare(tree.Path("runtime"), c.runtime.value_or(Prepared::None));
        prepare(tree.Path("cache/pairwick"), c.cacheFolder);

        // The variables must be in place before the event is constructed. The objects are
        // destroyed in reverse order, so the event goes first and the environment is restored
        // after it.
        CScopedEnv runtime("XDG_RUNTIME_DIR", c.runtime ? tree.Path("runtime").c_str() : nullptr);
        CScopedEnv cache("XDG_CACHE_HOME", c.cache == Cache::Set        ? tree.Path("cache").c_str()
                                           : c.cache == Cache::Relative ? "cache"
                                                                        : nullptr);
        CScopedEnv home("HOME", c.bHome ? tree.Path("home").c_str() : nullptr);
        CScopedEnv tmp("TMPDIR", tree.Path("tmp").c_str());
        CNamedEvent event(kCancelEventName);

        // Nowhere is expected as an empty string, which is also what GetPrivateRuntimeFolder must
        // return when no folder qualifies.
        const CString strExpectedFolder = c.where == Where::Runtime     ? tree.Path("runtime")
                                          : c.where == Where::Cache     ? tree.Path("cache/pairwick")
                                          : c.where == Where::HomeCache ? tree.Path("home/.cache/pairwick")
                                                                        : CString();
        EXPECT_EQ(GetPrivateRuntimeFolder(), strExpectedFolder);
        EXPECT_EQ(event.IsValid(), c.where != Where::Nowhere);
        EXPECT_EQ(ModeOf(CString::Formatted("%s/%s", strSquatted.c_str(), kCancelEventName)), 0u)
            << "nothing in the temp folder";
        if (c.where == Where::Nowhere) {
            EXPECT_FALSE(event.Raise());
            EXPECT_FALSE(event.IsRaised()) << "an event that cannot be had never stops a run";
            // "elsewhere" is where a linked folder leads, so a file here would mean that the link
            // had been followed.
            EXPECT_EQ(ModeOf(CString::Formatted("%s/%s", tree.Path("elsewhere").c_str(), kCancelEventName)), 0u);
            continue;
        }
        // Covers folders made by the case and folders made by the code under test alike: both must
        // end up closed to others.
        EXPECT_EQ(ModeOf(strExpectedFolder), 0700u);
        EXPECT_EQ(ModeOf(CString::Formatted("%s/%s", strExpectedFolder.c_str(), kCancelEventName)), 0600u);
        EXPECT_TRUE(event.Raise());
        EXPECT_TRUE(event.IsRaised());
    }
}

// Polls until the event reads raised, for at most two seconds: a file
// swapped under a poller is followed within a fraction of a second.
bool BecomesRaised(const CNamedEvent& event)
{
    // 200 polls with 10 ms between them make up the two seconds. The poll comes before the sleep,
    // so an event already raised returns at once.
    for (int i = 0; i < 200; ++i) {
        if (event.IsRaised())
            return true;
        usleep(10'000);
    }
    return false;
}

// Whatever is done to the event's file while instances have it open, none
// of them crashes, and a raise made afterwards still reaches them. A link
// put in its place is replaced, never written through.
TEST(CNamedEventTest, NothingDoneToItsFileBreaksIt)
{
    CTempTree outside;
    outside.WriteFile("target", "untouched");
    const CString strFile = CString::Formatted("%s/%s", std::getenv("XDG_RUNTIME_DIR"), kCancelEventName);
    // The replacement is built beside the event's file, so the rename stays within one folder and
    // swaps it in a single step, with no moment when the name is missing.
    const CString strOther = CString::Formatted("%s/other", std::getenv("XDG_RUNTIME_DIR"));
    struct Case
    {
        const char* pszName;
        std::function<void()> damage;
    };
    const Case cases[] = {
        {"truncated", [&] { ASSERT_EQ(truncate(strFile.c_str(), 0), 0); }},
        {"removed", [&] { ASSERT_EQ(unlink(strFile.c_str()), 0); }},
        {"replaced by a file open to others",
         [&] {
             const int nFd = open(strOther.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
             ASSERT_GE(nFd, 0);
             ASSERT_EQ(fchmod(nFd, 0666), 0);
             close(nFd);
             ASSERT_EQ(rename(strOther.c_str(), strFile.c_str()), 0);
         }},
        {"replaced by a link", [&] {
             ASSERT_EQ(symlink(outside.Path("target").c_str(), strOther.c_str()), 0);
             ASSERT_EQ(rename(strOther.c_str(), strFile.c_str()), 0);
         }},
        {"replaced by a pipe", [&] {
             // Opening a pipe can block until its other end is opened, so this case also shows
             // that neither polling nor opening the event hangs.
             ASSERT_EQ(mkfifo(strOther.c_str(), 0600), 0);
             ASSERT_EQ(rename(strOther.c_str(), strFile.c_str()), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        // Opened before the damage, so this object starts out with the old file and has to find
        // its way to the new one.
        CNamedEvent polled(kCancelEventName);
        ASSERT_TRUE(polled.IsValid());
        polled.Reset();
        c.damage();
        for (int i = 0; i < 3; ++i)
            EXPECT_FALSE(polled.IsRaised());

        // Opened after the damage: it must put a usable file back under the name before its raise
        // can reach the earlier object.
        CNamedEvent raiser(kCancelEventName);
        EXPECT_TRUE(raiser.IsValid());
        EXPECT_TRUE(raiser.Raise());
        EXPECT_TRUE(BecomesRaised(polled));
        // lstat does not follow links, so this also shows that a link put there has gone; the next
        // check shows that its target was not written.
        EXPECT_EQ(ModeOf(strFile), 0600u | 0);
        EXPECT_EQ(ReadWholeFile(outside.Path("target")), "untouched");
        raiser.Reset();
        EXPECT_FALSE(polled.IsRaised()) << "a reset reaches it too";
    }
}

} // namespace
