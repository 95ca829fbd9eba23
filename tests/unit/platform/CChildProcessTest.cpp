#include "CChildProcess.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <poll.h>

namespace {

// Waits (at most a minute) for the program to end and collects it.
bool RunToEnd(CChildProcess& program)
{
    for (int nTry = 0; nTry < 600 && !program.Reap(); ++nTry) {
        pollfd watched[2] = {{program.ExitFd(), POLLIN, 0}, {program.OutputFd(), POLLIN, 0}};
        poll(watched, program.OutputFd() >= 0 ? 2 : 1, 100);
        program.ReadOutput();
    }
    program.ReadOutput();
    return program.ExitFd() < 0;
}

TEST(ChildProcess, AProgramThatCannotBeStartedIsKnownAtOnce)
{
    CChildProcess program;
    EXPECT_FALSE(program.Start({"pairwick-no-such-program"}, true));
    EXPECT_EQ(program.GetStartError(), ENOENT);
    EXPECT_FALSE(program.Reap());
}

// The program gets its arguments as they are, with no shell between, and
// starts in a session of its own with SIGPIPE back at its default although
// this process ignores it.
TEST(ChildProcess, ArgumentsGoAsTheyAreAndOutputAndStatusComeBack)
{
    struct sigaction previous{};
    struct sigaction ignore{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &previous);
    CChildProcess program;
    const bool bStarted = program.Start(
        {"sh", "-c",
         "printf '%s\\n' \"$1\"; [ \"$(cut -d' ' -f6 /proc/$$/stat)\" = $$ ] && echo own-session;"
         " grep SigIgn /proc/$$/status; exit 3",
         "sh", "a b; $(exit 9) *"},
        true);
    sigaction(SIGPIPE, &previous, nullptr);
    ASSERT_TRUE(bStarted);
    ASSERT_TRUE(RunToEnd(program));
    EXPECT_EQ(program.GetExitCode(), 3);
    const std::string& strOutput = program.GetOutput();
    EXPECT_EQ(strOutput.substr(0, strOutput.find('\n')), "a b; $(exit 9) *");
    EXPECT_NE(strOutput.find("own-session\n"), std::string::npos) << strOutput;
    const size_t nMask = strOutput.find("SigIgn:");
    ASSERT_NE(nMask, std::string::npos) << strOutput;
    const unsigned long long nIgnored = std::stoull(strOutput.substr(nMask + 7), nullptr, 16);
    EXPECT_EQ(nIgnored & (1ull << (SIGPIPE - 1)), 0u) << strOutput;
}

} // namespace
