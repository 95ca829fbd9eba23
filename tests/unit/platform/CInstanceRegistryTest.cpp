#include "CInstanceRegistry.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// A child process that registers a window and holds it until told to go.
class CRegisteredChild
{
public:
    CRegisteredChild()
    {
        int toChild[2];
        int fromChild[2];
        if (pipe(toChild) != 0 || pipe(fromChild) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            close(toChild[1]);
            close(fromChild[0]);
            CInstanceRegistry registry;
            const char chReady = registry.Register() ? 'y' : 'n';
            if (write(fromChild[1], &chReady, 1) != 1)
                _exit(2);
            // Waits for a byte, not for the end of the pipe: a later child
            // holds a copy of this pipe's writing end.
            char ch;
            _exit(read(toChild[0], &ch, 1) == 1 ? 0 : 3);
        }
        close(toChild[0]);
        close(fromChild[1]);
        m_nToChild = toChild[1];
        char chReady = 'n';
        m_bRegistered = m_pid > 0 && read(fromChild[0], &chReady, 1) == 1 && chReady == 'y';
        close(fromChild[0]);
    }

    ~CRegisteredChild() { Stop(); }

    bool IsRegistered() const { return m_bRegistered; }

    void Stop()
    {
        if (m_nToChild >= 0) {
            const char chGo = 'q';
            if (write(m_nToChild, &chGo, 1) != 1)
                ADD_FAILURE() << "could not tell the child to go";
            close(m_nToChild);
        }
        m_nToChild = -1;
        if (m_pid > 0)
            waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
    int m_nToChild = -1;
    bool m_bRegistered = false;
};

TEST(CInstanceRegistryTest, AWindowOfAnotherProcessIsFoundWhileItLives)
{
    EXPECT_FALSE(CInstanceRegistry::IsWindowShownElsewhere());
    CRegisteredChild child;
    ASSERT_TRUE(child.IsRegistered());
    EXPECT_TRUE(CInstanceRegistry::IsWindowShownElsewhere());
    EXPECT_TRUE(CInstanceRegistry::IsWindowShownElsewhere()) << "looking does not take the registration away";
    child.Stop();
    EXPECT_FALSE(CInstanceRegistry::IsWindowShownElsewhere()) << "an ended process leaves nothing behind";
}

TEST(CInstanceRegistryTest, TwoProcessesCanBeRegisteredAtOnce)
{
    CRegisteredChild first;
    CRegisteredChild second;
    EXPECT_TRUE(first.IsRegistered());
    EXPECT_TRUE(second.IsRegistered());
    first.Stop();
    EXPECT_TRUE(CInstanceRegistry::IsWindowShownElsewhere());
}

// The lock is taken per open of the instance file, so a process's own
// registration counts as well: a start must look before it registers.
TEST(CInstanceRegistryTest, OwnRegistrationIsFoundUntilUnregistered)
{
    CInstanceRegistry registry;
    ASSERT_TRUE(registry.Register());
    EXPECT_TRUE(registry.Register()) << "registering twice is harmless";
    EXPECT_TRUE(CInstanceRegistry::IsWindowShownElsewhere());
    registry.Unregister();
    EXPECT_FALSE(CInstanceRegistry::IsWindowShownElsewhere());
}

} // namespace
