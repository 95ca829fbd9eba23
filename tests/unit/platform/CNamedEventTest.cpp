#include "CNamedEvent.h"
#include "CRecordingHost.h"
#include "CTempTree.h"
#include "RuntimeFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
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
    CScopedEnv(const char* pszName, const char* pszValue) : m_strName(pszName)
    {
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
    std::optional<std::string> m_old;
};

mode_t ModeOf(const CString& strPath)
{
    struct stat st;
    return lstat(strPath.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(CNamedEventTest, ObjectsOfOneNameShareOneSignal)
{
    CNamedEvent first(kCancelEventName);
    ASSERT_TRUE(first.IsValid());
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

    const CString strFile = CString::Formatted("%s/%s", std::getenv("XDG_RUNTIME_DIR"), kCancelEventName);
    EXPECT_EQ(ModeOf(strFile), 0600u);
}

TEST(CNamedEventTest, ARaiseInAnotherProcessIsSeen)
{
    CNamedEvent event(kCancelEventName);
    event.Reset();
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        CNamedEvent other(kCancelEventName);
        _exit(other.Raise() ? 0 : 1);
    }
    int nStatus = 0;
    ASSERT_EQ(waitpid(pid, &nStatus, 0), pid);
    ASSERT_TRUE(WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0);
    EXPECT_TRUE(event.IsRaised());
    event.Reset();
}

// Where the event goes, depending on what XDG_RUNTIME_DIR and the temp
// folder hold: only folders of ours that nobody else can enter are used.
TEST(CNamedEventTest, LivesOnlyInAPrivateFolderOfOurs)
{
    enum class Where { Runtime, Fallback, Nowhere };
    enum class Prepared { None, Private, Open, LinkToPrivate };
    struct Case
    {
        const char* pszName;
        std::optional<Prepared> runtime;  // nullopt: XDG_RUNTIME_DIR unset
        Prepared fallback;                // what TMPDIR/pairwick-<uid> is beforehand
        Where where;
    };
    const Case cases[] = {
        {"private runtime folder", Prepared::Private, Prepared::None, Where::Runtime},
        {"runtime folder open to others", Prepared::Open, Prepared::None, Where::Fallback},
        {"runtime folder is a link", Prepared::LinkToPrivate, Prepared::None, Where::Fallback},
        {"no runtime folder", std::nullopt, Prepared::None, Where::Fallback},
        {"fallback already made", std::nullopt, Prepared::Private, Where::Fallback},
        {"fallback open to others", std::nullopt, Prepared::Open, Where::Nowhere},
        {"fallback is a link", Prepared::Open, Prepared::LinkToPrivate, Where::Nowhere},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        CTempTree tree;
        tree.MakeFolder("tmp");
        tree.MakeFolder("elsewhere");
        const CString strFallback = tree.Path(CString::Formatted("tmp/pairwick-%u", geteuid()).str());
        const auto prepare = [&](const CString& strPath, Prepared prepared) {
            if (prepared == Prepared::Private) {
                ASSERT_EQ(mkdir(strPath.c_str(), 0700), 0);
            } else if (prepared == Prepared::Open) {
                ASSERT_EQ(mkdir(strPath.c_str(), 0755), 0);
                ASSERT_EQ(chmod(strPath.c_str(), 0755), 0);
            } else if (prepared == Prepared::LinkToPrivate) {
                ASSERT_EQ(symlink(tree.Path("elsewhere").c_str(), strPath.c_str()), 0);
            }
        };
        prepare(tree.Path("runtime"), c.runtime.value_or(Prepared::None));
        prepare(strFallback, c.fallback);

        CScopedEnv runtime("XDG_RUNTIME_DIR", c.runtime ? tree.Path("runtime").c_str() : nullptr);
        CScopedEnv tmp("TMPDIR", tree.Path("tmp").c_str());
        CNamedEvent event(kCancelEventName);

        const CString strExpectedFolder = c.where == Where::Runtime ? tree.Path("runtime")
                                          : c.where == Where::Fallback ? strFallback
                                                                       : CString();
        EXPECT_EQ(GetPrivateRuntimeFolder(), strExpectedFolder);
        EXPECT_EQ(event.IsValid(), c.where != Where::Nowhere);
        if (c.where == Where::Nowhere) {
            EXPECT_FALSE(event.Raise());
            EXPECT_FALSE(event.IsRaised()) << "an event that cannot be had never stops a run";
            EXPECT_EQ(ModeOf(CString::Formatted("%s/%s", tree.Path("elsewhere").c_str(), kCancelEventName)), 0u);
            continue;
        }
        EXPECT_EQ(ModeOf(strExpectedFolder), 0700u);
        EXPECT_EQ(ModeOf(CString::Formatted("%s/%s", strExpectedFolder.c_str(), kCancelEventName)), 0600u);
        EXPECT_TRUE(event.Raise());
        EXPECT_TRUE(event.IsRaised());
    }
}

} // namespace
