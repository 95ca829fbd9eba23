#include "CNamedEvent.h"
#include "CRecordingHost.h"
#include "CTempTree.h"
#include "DeepTree.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr const char* kUsageFirstLine = "Usage: pairwick-cli [-r|--recurse] [--] FOLDER\n";

struct CliResult
{
    int nExit = -1;
    std::string strOut;
    std::string strErr;
};

struct CliOptions
{
    CString strWorkingFolder;
    const char* pszStdout = nullptr;      // a file to write to instead of a capture
    bool bStderrTerminal = false;         // standard error on a terminal of its own
    std::function<void()> whileRunning;   // called again and again until the process ends
};

std::string ReadWhole(const CString& strPath)
{
    std::ifstream in(strPath.c_str(), std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Runs the console front end with the arguments, standard output and error
// captured in files, and waits for it.
CliResult RunCli(const std::vector<std::string>& args, const CliOptions& options = {})
{
    CTempTree captures;
    const CString strOut = captures.Path("out");
    const CString strErr = captures.Path("err");
    const int nTerminal = options.bStderrTerminal ? posix_openpt(O_RDWR | O_NOCTTY) : -1;
    const bool bTerminalReady = nTerminal >= 0 && grantpt(nTerminal) == 0 && unlockpt(nTerminal) == 0;
    if (options.bStderrTerminal && !bTerminalReady)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        const int nOut = open(options.pszStdout ? options.pszStdout : strOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int nErr = bTerminalReady ? open(ptsname(nTerminal), O_RDWR | O_NOCTTY)
                                        : open(strErr.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (nOut < 0 || nErr < 0 || dup2(nOut, STDOUT_FILENO) < 0 || dup2(nErr, STDERR_FILENO) < 0)
            _exit(100);
        if (!options.strWorkingFolder.IsEmpty() && chdir(options.strWorkingFolder.c_str()) != 0)
            _exit(101);
        std::vector<char*> argv = {const_cast<char*>(PAIRWICK_CLI_PATH)};
        for (const std::string& strArg : args)
            argv.push_back(const_cast<char*>(strArg.c_str()));
        argv.push_back(nullptr);
        execv(PAIRWICK_CLI_PATH, argv.data());
        _exit(102);
    }
    CliResult result;
    if (pid < 0)
        return result;
    int nStatus = 0;
    for (;;) {
        const pid_t nDone = waitpid(pid, &nStatus, options.whileRunning ? WNOHANG : 0);
        if (nDone == pid || (nDone < 0 && errno != EINTR))
            break;
        if (nDone == 0)
            options.whileRunning();
    }
    result.nExit = WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
    result.strOut = ReadWhole(strOut);
    if (!bTerminalReady) {
        result.strErr = ReadWhole(strErr);
        return result;
    }
    // The child is gone: the terminal holds all it wrote, then reports an error.
    char buffer[4096];
    ssize_t nGot;
    while ((nGot = read(nTerminal, buffer, sizeof buffer)) > 0)
        result.strErr.append(buffer, static_cast<size_t>(nGot));
    close(nTerminal);
    return result;
}

std::string Lines(std::initializer_list<CString> lines)
{
    std::string text;
    for (const CString& line : lines)
        text += line.str() + "\n";
    return text;
}

class CliTest : public testing::Test
{
protected:
    CString P(std::string_view relative) const { return m_tree.Path(relative); }
    std::string Root() const { return m_tree.Root().str(); }

    CTempTree m_tree;
};

// Folders nested to paths of over 10,000 bytes and names of 255 bytes of
// Japanese text: the same groups, printed in full, whether the folder is
// given in full or relative to the working folder.
TEST_F(CliTest, DeepFoldersAndLongNamesGiveTheSameGroupsGivenEitherWay)
{
    const DeepTree deep = MakeDeepTree(m_tree);
    const auto groupsOf = [](const std::string& strOut, const std::string& strStrip) {
        std::set<std::set<std::string>> groups;
        std::set<std::string> group;
        std::istringstream in(strOut);
        for (std::string strLine; std::getline(in, strLine);) {
            if (strLine.empty()) {
                groups.insert(group);
                group.clear();
            } else {
                EXPECT_TRUE(strLine.starts_with(strStrip)) << strLine.substr(0, 80);
                group.insert(strLine.substr(strStrip.size()));
            }
        }
        return groups;
    };
    const CliResult full = RunCli({"-r", P("top").str()});
    EXPECT_EQ(full.nExit, 0) << full.strErr;
    EXPECT_EQ(groupsOf(full.strOut, Root() + "/"), deep.groups);

    CliOptions inRoot;
    inRoot.strWorkingFolder = m_tree.Root();
    const CliResult relative = RunCli({"-r", "top"}, inRoot);
    EXPECT_EQ(relative.nExit, 0) << relative.strErr;
    EXPECT_EQ(groupsOf(relative.strOut, ""), deep.groups);
}

TEST_F(CliTest, PrintsEachGroupInTheOrderItWasFound)
{
    // Every group's first member sits higher in the tree than the rest, so
    // the order does not depend on how a folder lists its entries.
    const std::string x = "contents of x";
    m_tree.WriteFile("x1", x);
    m_tree.WriteFile("z", "contents of z");
    m_tree.WriteFile("empty", "");
    m_tree.WriteFile("sub/empty", "");
    m_tree.MakeSymlink("x1", "link-to-x1");
    m_tree.WriteFile("sub/x2", x);
    m_tree.WriteFile("sub/y1", "y");
    m_tree.WriteFile("sub/deeper/x3", x);
    m_tree.WriteFile("sub/deeper/y2", "y");
    const std::string strExpected = Lines({P("x1"), P("sub/x2"), P("sub/deeper/x3"), ""}) +
                                    Lines({P("sub/y1"), P("sub/deeper/y2"), ""});

    const std::vector<std::vector<std::string>> variants = {
        {"-r", Root()},
        {"--recurse", Root()},
        {Root(), "-r"},
        {"-r", "--", Root()},
        {"-r", Root() + "/"},
    };
    for (const auto& args : variants) {
        SCOPED_TRACE(args.back());
        const CliResult result = RunCli(args);
        EXPECT_EQ(result.nExit, 0);
        EXPECT_EQ(result.strOut, strExpected);
        EXPECT_EQ(result.strErr, "") << "no progress where standard error is no terminal";
    }
}

TEST_F(CliTest, WithoutRecurseOnlyTheFolderItselfIsSearched)
{
    m_tree.WriteFile("w1", "same");
    m_tree.WriteFile("w2", "same");
    m_tree.WriteFile("sub/w3", "same");
    std::vector<std::string> order = ListFolder(m_tree.Root());
    std::erase(order, "sub");

    const CliResult result = RunCli({Root()});
    EXPECT_EQ(result.nExit, 0);
    EXPECT_EQ(result.strOut, Lines({P(order[0]), P(order[1]), ""}));

    m_tree.Remove("w2");
    const CliResult none = RunCli({Root()});
    EXPECT_EQ(none.nExit, 0) << "a run without duplicates is complete too";
    EXPECT_EQ(none.strOut, "");
}

TEST_F(CliTest, NamesArePrintedAsTheBytesTheyAre)
{
    const std::string strName1 = "\xff\xfe-1";
    const std::string strName2 = "\xe6\x97-2";
    m_tree.WriteFile(strName1, "same");
    m_tree.WriteFile(strName2, "same");
    const std::vector<std::string> order = ListFolder(m_tree.Root());
    const CliResult result = RunCli({Root()});
    EXPECT_EQ(result.nExit, 0);
    EXPECT_EQ(result.strOut, Lines({P(order[0]), P(order[1]), ""}));
}

TEST_F(CliTest, ProgressIsShownOnATerminalAndClearedAtTheEnd)
{
    m_tree.WriteFile("a", "same");
    m_tree.WriteFile("b", "same");
    CliOptions options;
    options.bStderrTerminal = true;
    const CliResult result = RunCli({Root()}, options);
    EXPECT_EQ(result.nExit, 0);
    EXPECT_EQ(result.strOut, Lines({P(ListFolder(m_tree.Root())[0]), P(ListFolder(m_tree.Root())[1]), ""}));
    // Later texts are shown only when enough time has passed since the last.
    EXPECT_TRUE(result.strErr.starts_with("\r\x1b[K調査 残り 2 ファイル")) << result.strErr;
    EXPECT_TRUE(result.strErr.ends_with("\r\x1b[K")) << "the line is cleared before the program ends";
}

TEST_F(CliTest, RefusedFoldersExitWithOne)
{
    m_tree.WriteFile("file", "x");
    struct Case
    {
        std::string strFolder;
        std::string strErr;
    };
    const Case cases[] = {
        {"", "フォルダ１の指定がありません: フォルダ１を指定してください。\n"},
        {P("missing").str(), "フォルダ１が存在しません: フォルダ１に正しいパスを指定してください。\n"},
        {P("file").str(), "フォルダ１がフォルダではありません: フォルダ１にはフォルダを指定してください。\n"},
    };
    for (const Case& c : cases) {
        const CliResult result = RunCli({"-r", c.strFolder});
        EXPECT_EQ(result.nExit, 1) << c.strFolder;
        EXPECT_EQ(result.strErr, c.strErr);
        EXPECT_EQ(result.strOut, "");
    }
}

TEST_F(CliTest, UsageErrorsExitWithTwoAndShowTheUsage)
{
    struct Case
    {
        std::vector<std::string> args;
        std::string strFirstLine;
    };
    const Case cases[] = {
        {{}, "pairwick-cli: no folder given\n"},
        {{"-r"}, "pairwick-cli: no folder given\n"},
        {{"-x", Root()}, "pairwick-cli: unknown option '-x'\n"},
        {{"--recursive", Root()}, "pairwick-cli: unknown option '--recursive'\n"},
        {{Root(), Root()}, "pairwick-cli: only one folder can be searched at a time\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strFirstLine);
        const CliResult result = RunCli(c.args);
        EXPECT_EQ(result.nExit, 2);
        EXPECT_EQ(result.strOut, "");
        EXPECT_TRUE(result.strErr.starts_with(c.strFirstLine + kUsageFirstLine)) << result.strErr;
    }
}

TEST_F(CliTest, HelpGoesToStandardOutput)
{
    for (const char* pszHelp : {"--help", "-h"}) {
        const CliResult result = RunCli({pszHelp});
        EXPECT_EQ(result.nExit, 0);
        EXPECT_TRUE(result.strOut.starts_with(kUsageFirstLine)) << result.strOut;
        EXPECT_EQ(result.strErr, "");
    }
}

TEST_F(CliTest, DoubleDashLetsAFolderStartWithADash)
{
    m_tree.WriteFile("-r/a", "same");
    m_tree.WriteFile("-r/b", "same");
    const std::vector<std::string> order = ListFolder(P("-r"));
    const std::string strExpected = "-r/" + order[0] + "\n-r/" + order[1] + "\n\n";

    CliOptions inTree;
    inTree.strWorkingFolder = m_tree.Root();
    const CliResult result = RunCli({"--", "-r"}, inTree);
    EXPECT_EQ(result.nExit, 0);
    EXPECT_EQ(result.strOut, strExpected);
    EXPECT_EQ(RunCli({"-r", "--", "-r"}, inTree).strOut, strExpected);
    EXPECT_EQ(RunCli({"-r"}, inTree).nExit, 2) << "without it, -r is the option";
}

// The cancel signal raised from here again and again while the run goes:
// only a raise after the run's own reset stops it, and the big files make
// sure the run is still going when one comes.
TEST_F(CliTest, ARaisedCancelSignalStopsTheRunWithThree)
{
    constexpr uint64_t kGiB = 1024 * 1024 * 1024;
    for (const char* pszName : {"a", "b", "c", "d"})
        m_tree.MakeSparseFile(pszName, kGiB);
    CNamedEvent event(kCancelEventName);
    ASSERT_TRUE(event.IsValid());
    CliOptions options;
    options.whileRunning = [&] {
        event.Raise();
        usleep(500);
    };
    const CliResult result = RunCli({Root()}, options);
    event.Reset();
    EXPECT_EQ(result.nExit, 3);
    EXPECT_EQ(result.strErr, "中止イベント: 中止イベントを検出しました。\n");
    EXPECT_EQ(result.strOut, "");
}

TEST_F(CliTest, GroupsThatCannotBeWrittenExitWithFour)
{
    m_tree.WriteFile("a", "same");
    m_tree.WriteFile("b", "same");
    CliOptions options;
    options.pszStdout = "/dev/full";
    const CliResult result = RunCli({Root()}, options);
    EXPECT_EQ(result.nExit, 4);
    EXPECT_TRUE(result.strErr.starts_with("pairwick-cli: standard output: ")) << result.strErr;
}

// Reading some attributes of the loopback device fails outright; that is
// the one read error a test can get without privileges or special file
// systems, so the test needs it to be there.
TEST_F(CliTest, AFileThatCannotBeReadExitsWithFour)
{
    const char* pszFolder = "/sys/class/net/lo";
    const char* pszFailing = "/sys/class/net/lo/speed";
    const int nProbe = open(pszFailing, O_RDONLY | O_CLOEXEC);
    char ch;
    const bool bFailsOnRead = nProbe >= 0 && read(nProbe, &ch, 1) < 0;
    if (nProbe >= 0)
        close(nProbe);
    if (!bFailsOnRead)
        GTEST_SKIP() << pszFailing << " is not there to fail on read";

    const CliResult result = RunCli({pszFolder});
    EXPECT_EQ(result.nExit, 4);
    EXPECT_TRUE(result.strErr.starts_with(std::string("読み取りエラー: ファイルを読み取れませんでした。\n") + pszFolder + "/"))
        << result.strErr;
}

} // namespace
