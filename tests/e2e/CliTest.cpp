#include "CNamedEvent.h"
#include "CPassThroughMount.h"
#include "CRecordingHost.h"
#include "CTempTree.h"
#include "DeepTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <fcntl.h>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <grp.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <optional>
#include <sys/resource.h>
#include <set>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr const char* kUsageFirstLine = "Usage: pairwick-cli [-r|--recurse] [--only-in-2] [--summary] [--min-size SIZE]\n";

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
    const char* pszStdin = nullptr;       // a file to read from instead of the test's own input
    int nStdoutFd = -1;                   // or a descriptor of the test's (a pipe)
    std::vector<std::pair<std::string, std::string>> environment;  // variables set for the program
    bool bStderrTerminal = false;         // standard error on a terminal of its own
    bool bStdoutTerminal = false;         // standard output on a terminal of its own, shown as written
    std::function<void(pid_t)> whileRunning;  // called again and again until the process ends
    std::vector<std::pair<int, rlim_t>> limits;  // resource limits set before the program starts
    int nInheritedFiles = 0;              // descriptors left open for the program to inherit
    bool bUnprivileged = false;           // run as nobody when the test runs as the superuser
    bool bOwnProcessGroup = false;        // in a process group of its own, as a shell starts a job
    bool bRefuseIoUring = false;          // io_uring refused, as some systems do
};

// Has the system refuse io_uring to this process and what it runs, as a
// seccomp policy or a sysctl does on some systems.
bool RefuseIoUring()
{
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_io_uring_setup, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// A pseudo-terminal for one stream of the program; what reaches it is read
// back once the program has ended. With bExact its output is not processed
// (no "\r" added before a line's end), so the bytes read are the bytes
// written.
class CTestTerminal
{
public:
    CTestTerminal(bool bWanted, bool bExact)
    {
        if (!bWanted)
            return;
        m_nMaster = posix_openpt(O_RDWR | O_NOCTTY);
        m_bReady = m_nMaster >= 0 && grantpt(m_nMaster) == 0 && unlockpt(m_nMaster) == 0;
        termios settings{};
        if (m_bReady && bExact && tcgetattr(m_nMaster, &settings) == 0) {
            settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
            m_bReady = tcsetattr(m_nMaster, TCSANOW, &settings) == 0;
        }
    }
    ~CTestTerminal()
    {
        if (m_nMaster >= 0)
            close(m_nMaster);
    }
    CTestTerminal(const CTestTerminal&) = delete;
    CTestTerminal& operator=(const CTestTerminal&) = delete;

    bool IsReady() const { return m_bReady; }
    // In the child: the terminal's own side.
    int OpenForProgram() const { return open(ptsname(m_nMaster), O_RDWR | O_NOCTTY); }

    // The program is gone: the terminal holds all it wrote, then reports an error.
    std::string ReadAll() const
    {
        std::string text;
        char buffer[4096];
        ssize_t nGot;
        while ((nGot = read(m_nMaster, buffer, sizeof buffer)) > 0)
            text.append(buffer, static_cast<size_t>(nGot));
        return text;
    }

private:
    int m_nMaster = -1;
    bool m_bReady = false;
};

// Runs the console front end with the arguments, standard output and error
// captured in files, and waits for it.
CliResult RunCli(const std::vector<std::string>& args, const CliOptions& options = {})
{
    CTempTree captures;
    const CString strOut = captures.Path("out");
    const CString strErr = captures.Path("err");
    const CTestTerminal errTerminal(options.bStderrTerminal, false);
    const CTestTerminal outTerminal(options.bStdoutTerminal, true);
    if ((options.bStderrTerminal && !errTerminal.IsReady()) || (options.bStdoutTerminal && !outTerminal.IsReady()))
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        const int nOut = options.nStdoutFd >= 0 ? options.nStdoutFd
                         : outTerminal.IsReady()
                             ? outTerminal.OpenForProgram()
                             : open(options.pszStdout ? options.pszStdout : strOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                    0600);
        const int nErr = errTerminal.IsReady() ? errTerminal.OpenForProgram()
                                               : open(strErr.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (nOut < 0 || nErr < 0 || dup2(nOut, STDOUT_FILENO) < 0 || dup2(nErr, STDERR_FILENO) < 0)
            _exit(100);
        const int nIn = options.pszStdin ? open(options.pszStdin, O_RDONLY) : STDIN_FILENO;
        if (nIn < 0 || dup2(nIn, STDIN_FILENO) < 0)
            _exit(108);
        if (!options.strWorkingFolder.IsEmpty() && chdir(options.strWorkingFolder.c_str()) != 0)
            _exit(101);
        for (const auto& [strName, strValue] : options.environment)
            if (setenv(strName.c_str(), strValue.c_str(), 1) != 0)
                _exit(106);
        for (int i = 0; i < options.nInheritedFiles; ++i)
            if (open("/dev/null", O_RDONLY) < 0)
                _exit(103);
        for (const auto& [nResource, nLimit] : options.limits) {
            const rlimit limit{nLimit, nLimit};
            if (setrlimit(nResource, &limit) != 0)
                _exit(104);
        }
        if (options.bUnprivileged && geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
            _exit(105);
        if ((options.bOwnProcessGroup && setpgid(0, 0) != 0) || (options.bRefuseIoUring && !RefuseIoUring()))
            _exit(107);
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
            options.whileRunning(pid);
    }
    result.nExit = WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : WIFSIGNALED(nStatus) ? 128 + WTERMSIG(nStatus) : -1;
    result.strOut = outTerminal.IsReady() ? outTerminal.ReadAll() : ReadWhole(strOut);
    result.strErr = errTerminal.IsReady() ? errTerminal.ReadAll() : ReadWhole(strErr);
    return result;
}

std::string Lines(std::initializer_list<CString> lines)
{
    std::string text;
    for (const CString& line : lines)
        text += line.str() + "\n";
    return text;
}

// A pipe the program writes its output into, read here as a pipeline's
// next program would: its end is seen once every writer has closed it.
class COutputPipe
{
public:
    COutputPipe()
    {
        m_bMade = pipe2(m_fds, O_CLOEXEC) == 0 && fcntl(m_fds[0], F_SETFL, O_NONBLOCK) == 0;
    }
    ~COutputPipe()
    {
        for (const int nFd : m_fds)
            if (nFd >= 0)
                close(nFd);
    }
    COutputPipe(const COutputPipe&) = delete;
    COutputPipe& operator=(const COutputPipe&) = delete;

    bool IsMade() const { return m_bMade; }
    int WriteEnd() const { return m_fds[1]; }
    int ReadEnd() const { return m_fds[0]; }

    // Called while the program runs: from then on the write end is the
    // program's alone.
    void Read()
    {
        if (m_fds[1] >= 0) {
            close(m_fds[1]);
            m_fds[1] = -1;
        }
        char buffer[65536];
        ssize_t nGot = 0;
        while ((nGot = read(m_fds[0], buffer, sizeof buffer)) > 0)
            m_strRead.append(buffer, static_cast<size_t>(nGot));
        if (nGot == 0 && !m_ended)
            m_ended = std::chrono::steady_clock::now();
    }

    // Reads on until the end, for at most 10 s.
    void ReadToTheEnd()
    {
        for (int i = 0; i < 1000 && !m_ended; ++i) {
            pollfd wait{m_fds[0], POLLIN, 0};
            poll(&wait, 1, 10);
            Read();
        }
    }

    const std::string& Text() const { return m_strRead; }
    const std::optional<std::chrono::steady_clock::time_point>& Ended() const { return m_ended; }

private:
    int m_fds[2] = {-1, -1};
    bool m_bMade = false;
    std::string m_strRead;
    std::optional<std::chrono::steady_clock::time_point> m_ended;
};

class CliTest : public testing::Test
{
protected:
    CString P(std::string_view relative) const { return m_tree.Path(relative); }
    std::string Root() const { return m_tree.Root().str(); }

    CTempTree m_tree;
};

// Folders nested to paths of over 10,000 bytes and names of 255 bytes of
// Japanese text: the same groups, printed in full, whether the folder is
// given in full or relative to the working folder, and under any limit on
// open descriptors.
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

    // Far fewer descriptors than the tree has levels: folders are reached
    // again a name at a time from the nearest one still open.
    for (const rlim_t nLimit : {12, 16, 32, 64}) {
        SCOPED_TRACE(nLimit);
        CliOptions limited;
        limited.limits = {{RLIMIT_NOFILE, nLimit}};
        const CliResult result = RunCli({"-r", P("top").str()}, limited);
        EXPECT_EQ(result.nExit, 0) << result.strErr;
        const auto groups = groupsOf(result.strOut, Root() + "/");
        EXPECT_TRUE(groups == deep.groups) << groups.size() << " groups of " << deep.groups.size();
    }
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

// Names that would act on a terminal (a title sequence, a carriage return
// that overwrites its line, a right-to-left override, a C1 control) are
// shown escaped when standard output is a terminal, in every format, and
// written as the bytes they are through a pipe.
TEST_F(CliTest, NamesAreEscapedOnATerminalAndExactThroughAPipe)
{
    const std::string strName1 = "title\x1b]0;TITLE\a-1";
    const std::string strName2 = "fake\rline\u202Etxt.exe\xc2\x9b-2";
    m_tree.WriteFile(strName1, "same");
    m_tree.WriteFile(strName2, "same");
    const std::vector<std::string> order = ListFolder(m_tree.Root());
    const auto shown = [](const std::string& strName) {
        return strName == "title\x1b]0;TITLE\a-1" ? std::string("title\\x1b]0;TITLE\\x07-1")
                                                   : std::string("fake\\rline\\xe2\\x80\\xaetxt.exe\\xc2\\x9b-2");
    };
    const auto json = [](const std::string& strName, bool bTerminal) {
        if (strName == "title\x1b]0;TITLE\a-1")
            return std::string("title\\u001b]0;TITLE\\u0007-1");
        return bTerminal ? std::string("fake\\rline\\u202etxt.exe\\u009b-2") : std::string("fake\\rline\u202Etxt.exe\xc2\x9b-2");
    };
    const auto document = [&](bool bTerminal) {
        return "{\"groups\":[\n{\"size\":4,\"members\":[{\"path\":\"" + P(json(order[0], bTerminal)).str()
               + "\"},{\"path\":\"" + P(json(order[1], bTerminal)).str() + "\"}]}\n]}\n";
    };
    struct Case
    {
        const char* pszFormat;
        std::string strOnTerminal;
        std::string strThroughPipe;
    };
    const Case cases[] = {
        {"-r", Lines({P(shown(order[0])), P(shown(order[1])), ""}), Lines({P(order[0]), P(order[1]), ""})},
        {"-0", P(shown(order[0])).str() + '\0' + P(shown(order[1])).str() + '\0' + '\0',
         P(order[0]).str() + '\0' + P(order[1]).str() + '\0' + '\0'},
        {"--json", document(true), document(false)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszFormat);
        CliOptions onTerminal;
        onTerminal.bStdoutTerminal = true;
        const CliResult shownResult = RunCli({c.pszFormat, Root()}, onTerminal);
        EXPECT_EQ(shownResult.nExit, 0) << shownResult.strErr;
        EXPECT_EQ(shownResult.strOut, c.strOnTerminal);

        COutputPipe output;
        ASSERT_TRUE(output.IsMade());
        CliOptions throughPipe;
        throughPipe.nStdoutFd = output.WriteEnd();
        throughPipe.whileRunning = [&](pid_t) { output.Read(); };
        const CliResult piped = RunCli({c.pszFormat, Root()}, throughPipe);
        output.ReadToTheEnd();
        EXPECT_EQ(piped.nExit, 0) << piped.strErr;
        EXPECT_EQ(output.Text(), c.strThroughPipe);
    }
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
    // The walk's count comes first; later texts are shown only when enough
    // time has passed since the last.
    EXPECT_TRUE(result.strErr.starts_with("\r\x1b[K検索中 0 ファイル")) << result.strErr;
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
        {{Root(), Root(), Root()}, "pairwick-cli: at most two folders can be given\n"},
        {{"--only-in-2", Root()}, "pairwick-cli: --only-in-2 needs a second folder\n"},
        {{"--min-size", "10X", Root()},
         "pairwick-cli: --min-size: '10X' is not a size (bytes, or a number with K, M, G or T)\n"},
        {{"--min-size=-1", Root()},
         "pairwick-cli: --min-size: '-1' is not a size (bytes, or a number with K, M, G or T)\n"},
        {{"--min-size", "99999999T", Root()},
         "pairwick-cli: --min-size: '99999999T' is not a size (bytes, or a number with K, M, G or T)\n"},
        {{Root(), "--min-size"}, "pairwick-cli: --min-size needs a value\n"},
        {{"--exclude", "[abc", Root()}, "pairwick-cli: the pattern '[abc' cannot be used: a '[' without its ']'\n"},
        {{"--exclude=", Root()}, "pairwick-cli: the pattern '' cannot be used: an empty pattern\n"},
        {{"--exclude-from", P("no-such-list").str(), Root()},
         "pairwick-cli: --exclude-from " + P("no-such-list").str() + ": No such file or directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strFirstLine);
        const CliResult result = RunCli(c.args);
        EXPECT_EQ(result.nExit, 2);
        EXPECT_EQ(result.strOut, "");
        EXPECT_TRUE(result.strErr.starts_with(c.strFirstLine + kUsageFirstLine)) << result.strErr;
    }
}

// --exclude-from takes a regular file, or standard input for "-", of at most
// 16 MiB. A FIFO (whose open would wait for a writer) and a device (which
// never ends) are refused unopened, and anything larger is refused too: at
// once, with status 2 and a line that says why.
TEST_F(CliTest, ExcludeFromTakesOnlyASmallRegularFileOrStandardInput)
{
    m_tree.WriteFile("tree/a", "same");
    m_tree.WriteFile("tree/b", "same");
    m_tree.WriteFile("tree/skip-me", "same");
    m_tree.WriteFile("patterns", "skip-*\n");
    m_tree.MakeSparseFile("huge-patterns", (16u << 20) + 1);
    ASSERT_EQ(mkfifo(P("fifo").c_str(), 0600), 0);
    const std::string strNotRegular = ": not a regular file (give - to read standard input)\n";
    const std::string strTooLarge = ": more than 16 MiB, too large for a list of patterns\n";
    const std::string strHuge = P("huge-patterns").str();
    const std::string strPatterns = P("patterns").str();
    struct Case
    {
        std::string strList;
        const char* pszStdin;
        std::string strFirstLine;
    };
    const Case cases[] = {
        {P("fifo").str(), nullptr, P("fifo").str() + strNotRegular},
        {"/dev/zero", nullptr, "/dev/zero" + strNotRegular},
        {Root(), nullptr, Root() + strNotRegular},
        {P("huge-patterns").str(), nullptr, P("huge-patterns").str() + strTooLarge},
        {"-", "/dev/zero", "- (standard input)" + strTooLarge},
        {"-", strHuge.c_str(), "- (standard input)" + strTooLarge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strFirstLine);
        const auto started = std::chrono::steady_clock::now();
        CliOptions options;
        options.pszStdin = c.pszStdin;
        options.whileRunning = [&](pid_t pid) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (std::chrono::steady_clock::now() - started > std::chrono::seconds(5))
                kill(pid, SIGKILL);
        };
        const CliResult result = RunCli({"--exclude-from", c.strList, P("tree").str()}, options);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
        EXPECT_EQ(result.nExit, 2);
        EXPECT_EQ(result.strOut, "");
        EXPECT_TRUE(result.strErr.starts_with("pairwick-cli: --exclude-from " + c.strFirstLine + kUsageFirstLine))
            << result.strErr;
    }

    for (const char* pszStdin : {strPatterns.c_str(), "/dev/null"}) {
        SCOPED_TRACE(pszStdin);
        CliOptions fromInput;
        fromInput.pszStdin = pszStdin;
        const CliResult result = RunCli({"--exclude-from", "-", P("tree").str()}, fromInput);
        const bool bPatterns = std::string(pszStdin) != "/dev/null";
        EXPECT_EQ(result.nExit, 0) << result.strErr;
        EXPECT_EQ(std::count(result.strOut.begin(), result.strOut.end(), '\n'), bPatterns ? 3 : 4) << result.strOut;
    }
}

// Filters leave out what they match in both folders, say how much they left
// out with --summary and --json, and never change the exit status.
TEST_F(CliTest, FiltersLeaveOutWhatTheyMatchAndSayHowMuch)
{
    const std::string big(5000, 'b');
    m_tree.WriteFile("lib/a", big);
    m_tree.WriteFile("lib/tiny1", "t");
    m_tree.WriteFile("lib/node_modules/a", big);
    m_tree.WriteFile("lib/photos/cache/a", big);
    m_tree.WriteFile("lib/x.tmp", big);
    m_tree.WriteFile("card/a", big);
    m_tree.WriteFile("card/tiny2", "t");
    m_tree.WriteFile("card/deep/node_modules/a", big);
    m_tree.WriteFile("patterns", "# folders we never want\nnode_modules\n\nphotos/cache\n");

    const CliResult all = RunCli({"-r", "--summary", P("lib").str()});
    EXPECT_EQ(all.nExit, 0);
    EXPECT_EQ(all.strOut, "4 duplicate files in 1 groups, 15000 bytes (14.6 KiB) reclaimable\n");

    const std::vector<std::string> filtered = {"-r", "--min-size", "2", "--exclude-from", P("patterns").str(),
                                               "--exclude", "*.tmp", P("lib").str(), P("card").str()};
    const CliResult lines = RunCli(filtered);
    EXPECT_EQ(lines.nExit, 0) << lines.strErr;
    EXPECT_EQ(lines.strOut, Lines({P("lib/a"), P("card/a"), ""}));
    EXPECT_EQ(lines.strErr, "");

    std::vector<std::string> summary = filtered;
    summary.insert(summary.begin(), "--summary");
    const CliResult counted = RunCli(summary);
    EXPECT_EQ(counted.nExit, 0);
    EXPECT_EQ(counted.strOut, "2 duplicate files in 1 groups, 5000 bytes (4.9 KiB) reclaimable;"
                              " 3 files and 3 folders excluded\n");

    std::vector<std::string> json = summary;
    json.insert(json.begin(), "--json");
    const CliResult document = RunCli(json);
    EXPECT_EQ(document.nExit, 0);
    EXPECT_TRUE(document.strOut.ends_with("\n],\n\"only_in_2\":[],\n\"summary\":{\"groups\":1,\"files\":2,\"reclaimable_bytes\":5000},"
                                          "\n\"excluded\":{\"files\":3,\"folders\":3}}\n"))
        << document.strOut;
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

// The window's cancel signal is nothing to the console: raised before and
// all through a run, it neither stops the run nor is cleared by it.
TEST_F(CliTest, TheWindowsCancelSignalIsLeftAlone)
{
    m_tree.WriteFile("a", "same");
    m_tree.WriteFile("b", "same");
    CNamedEvent event(kCancelEventName);
    ASSERT_TRUE(event.IsValid());
    event.Raise();
    CliOptions options;
    options.whileRunning = [&](pid_t) { event.Raise(); };
    const CliResult result = RunCli({Root()}, options);
    EXPECT_EQ(result.nExit, 0);
    EXPECT_EQ(result.strOut, Lines({P(ListFolder(m_tree.Root())[0]), P(ListFolder(m_tree.Root())[1]), ""}));
    EXPECT_TRUE(event.IsRaised()) << "a cancel meant for a window is still there for it";
    event.Reset();
}

// Whether the process, or a process it started (the program runs in a
// child of the process started), has a file below strPrefix open.
bool HasFileOpenUnder(pid_t pid, const std::string& strPrefix)
{
    const std::string strProcess = "/proc/" + std::to_string(pid);
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(strProcess + "/fd", error)) {
        std::error_code ignored;
        if (std::filesystem::read_symlink(entry.path(), ignored).string().starts_with(strPrefix))
            return true;
    }
    std::ifstream children(strProcess + "/task/" + std::to_string(pid) + "/children");
    for (pid_t child = 0; children >> child;)
        if (HasFileOpenUnder(child, strPrefix))
            return true;
    return false;
}

// A real signal to a real process, sent once it has been reading the large
// files in the subfolder for a while: the second thread may start on them
// before the pair in the root has its group, but a quarter of a second later
// that group is long made, and the large files take seconds to read. The
// run stops at its next poll and prints only the group it had completed.
TEST_F(CliTest, SigintAndSigtermCancelTheRunWithThree)
{
    constexpr uint64_t kSize = 8ull * 1024 * 1024 * 1024;
    m_tree.WriteFile("a1", "small twins");
    m_tree.WriteFile("a2", "small twins");
    for (const char* pszName : {"sub/big1", "sub/big2", "sub/big3", "sub/big4"})
        m_tree.MakeSparseFile(pszName, kSize);
    std::vector<std::string> order = ListFolder(m_tree.Root());
    std::erase(order, "sub");

    for (const int nSignal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(nSignal);
        bool bSent = false;
        std::optional<std::chrono::steady_clock::time_point> firstSeen;
        CliOptions options;
        options.whileRunning = [&](pid_t pid) {
            if (bSent || !HasFileOpenUnder(pid, P("sub/big").str()))
                return;
            const auto now = std::chrono::steady_clock::now();
            if (!firstSeen)
                firstSeen = now;
            if (now - *firstSeen >= std::chrono::milliseconds(250)) {
                kill(pid, nSignal);
                bSent = true;
            }
        };
        const CliResult result = RunCli({"-r", Root()}, options);
        EXPECT_TRUE(bSent);
        EXPECT_EQ(result.nExit, 3);
        EXPECT_EQ(result.strOut, Lines({P(order[0]), P(order[1]), ""}));
        EXPECT_EQ(result.strErr, "中止イベント: 中止イベントを検出しました。\n");
    }
}

// Every form of output, written to a full disk: status 7 and one message,
// never a success with nothing written.
TEST_F(CliTest, OutputThatCannotBeWrittenExitsWithSevenInEveryForm)
{
    m_tree.WriteFile("a", "same");
    m_tree.WriteFile("b", "same");
    const std::vector<std::string> forms[] = {
        {}, {"-0"}, {"--json"}, {"--summary"}, {"--summary", "-0"}, {"--summary", "--json"}, {"--help"},
    };
    for (const std::vector<std::string>& form : forms) {
        SCOPED_TRACE(testing::PrintToString(form));
        std::vector<std::string> args = form;
        args.push_back(Root());
        CliOptions options;
        options.pszStdout = "/dev/full";
        const CliResult result = RunCli(args, options);
        EXPECT_EQ(result.nExit, 7);
        EXPECT_EQ(result.strErr, std::string("pairwick-cli: standard output: ") + std::strerror(ENOSPC) + "\n");
    }
}

// Under the user's own permissions (the superuser is made nobody): a folder
// that cannot be listed and a file that cannot be opened are named on
// standard error, everything else is grouped, and the status says so.
TEST_F(CliTest, EntriesThatCannotBeReachedAreNamedAndExitWithFive)
{
    m_tree.WriteFile("open1", "same");
    m_tree.WriteFile("open2", "same");
    m_tree.WriteFile("secret", "same");
    m_tree.WriteFile("locked/inside", "same");
    ASSERT_EQ(chmod(m_tree.Root().c_str(), 0755), 0);
    ASSERT_EQ(chmod(P("open1").c_str(), 0644), 0);
    ASSERT_EQ(chmod(P("open2").c_str(), 0644), 0);
    ASSERT_EQ(chmod(P("secret").c_str(), geteuid() == 0 ? 0600 : 0), 0);
    ASSERT_EQ(chmod(P("locked").c_str(), geteuid() == 0 ? 0700 : 0), 0);
    std::vector<std::string> order = ListFolder(m_tree.Root());
    std::erase_if(order, [](const std::string& strName) { return !strName.starts_with("open"); });

    CliOptions options;
    options.bUnprivileged = true;
    const CliResult result = RunCli({"-r", Root()}, options);
    chmod(P("locked").c_str(), 0700);
    EXPECT_EQ(result.nExit, 5);
    EXPECT_EQ(result.strOut, Lines({P(order[0]), P(order[1]), ""}));
    const std::string strDenied = std::string(": ") + std::strerror(EACCES) + "\n";
    EXPECT_NE(result.strErr.find(P("locked").str() + strDenied), std::string::npos) << result.strErr;
    EXPECT_NE(result.strErr.find(P("secret").str() + strDenied), std::string::npos) << result.strErr;
}

// Pairs of small files spread over a dozen folders.
void WritePairsInFolders(CTempTree& tree, int nPairs)
{
    for (int i = 0; i < nPairs; ++i) {
        const std::string strBytes = "pair " + std::to_string(i);
        const std::string strFirst = "d" + std::to_string(i % 7) + "/p" + std::to_string(i) + "a";
        const std::string strSecond = "e" + std::to_string(i % 5) + "/p" + std::to_string(i) + "b";
        tree.WriteFile(strFirst, strBytes);
        tree.WriteFile(strSecond, strBytes);
    }
}

// Splits a listing into its groups, each a list of paths.
std::vector<std::vector<std::string>> GroupsOf(const std::string& strListing)
{
    std::vector<std::vector<std::string>> groups(1);
    std::istringstream in(strListing);
    std::string strLine;
    while (std::getline(in, strLine)) {
        if (strLine.empty())
            groups.emplace_back();
        else
            groups.back().push_back(strLine);
    }
    groups.pop_back();
    return groups;
}

// Run with no limit first for the exact answer; under each limit the
// program either gives exactly that or stops with its message and status:
// never fewer groups as if complete, never an abort.
void ExpectExactOrStopped(const CliResult& full, const CliResult& limited, const std::string& strMessageStart)
{
    if (limited.nExit == 0) {
        // Compared whole, reported by count: the listings are long.
        EXPECT_TRUE(limited.strOut == full.strOut)
            << "exit 0 with " << GroupsOf(limited.strOut).size() << " of " << GroupsOf(full.strOut).size() << " groups";
        return;
    }
    EXPECT_EQ(limited.nExit, 6) << limited.strErr;
    EXPECT_TRUE(limited.strErr.starts_with(strMessageStart)) << limited.strErr;
    const auto fullGroups = GroupsOf(full.strOut);
    const auto limitedGroups = GroupsOf(limited.strOut);
    ASSERT_LE(limitedGroups.size(), fullGroups.size());
    for (size_t g = 0; g < limitedGroups.size(); ++g)
        EXPECT_EQ(limitedGroups[g], fullGroups[g]) << "only whole groups, in order";
}

TEST_F(CliTest, LittleMemoryGivesTheExactResultOrExitsWithSix)
{
    WritePairsInFolders(m_tree, 20'000);
    const CliResult full = RunCli({"-r", Root()});
    ASSERT_EQ(full.nExit, 0);
    ASSERT_EQ(GroupsOf(full.strOut).size(), 20'000u);

    // Memory is taken in steps of growing size, so a limit just below one
    // step and a limit just above it fail in different places: try many.
    std::vector<rlim_t> limits;
    for (rlim_t nMiB = 8; nMiB <= 24; ++nMiB)
        limits.push_back(nMiB);
    limits.insert(limits.end(), {32, 48, 64});
    int nStopped = 0;
    for (const rlim_t nMiB : limits) {
        SCOPED_TRACE(nMiB);
        CliOptions options;
        options.limits = {{RLIMIT_AS, nMiB * 1024 * 1024}};
        const CliResult limited = RunCli({"-r", Root()}, options);
        ExpectExactOrStopped(full, limited, "メモリ不足: ");
        nStopped += limited.nExit == 6;
    }
    EXPECT_GT(nStopped, 0) << "no limit was tight enough to test the stop";
}

// Descriptors the program inherits count against its limit: they must not
// make it give up on files it could still open one by one.
TEST_F(CliTest, InheritedDescriptorsDoNotShrinkAGroup)
{
    std::string strExpected;
    const std::string strBytes = PatternBytes(5000, 1);
    for (int i = 0; i < 150; ++i)
        m_tree.WriteFile("f" + std::to_string(i), strBytes);
    for (const std::string& strName : ListFolder(m_tree.Root()))
        strExpected += P(strName).str() + "\n";
    strExpected += "\n";

    CliOptions options;
    options.limits = {{RLIMIT_NOFILE, 1024}};
    options.nInheritedFiles = 900;
    const CliResult result = RunCli({Root()}, options);
    EXPECT_EQ(result.nExit, 0) << result.strErr;
    EXPECT_EQ(result.strOut, strExpected);
}

TEST_F(CliTest, AVeryLowDescriptorLimitGivesTheExactResultOrExitsWithSix)
{
    WritePairsInFolders(m_tree, 40);
    const CliResult full = RunCli({"-r", Root()});
    ASSERT_EQ(full.nExit, 0);
    ASSERT_EQ(GroupsOf(full.strOut).size(), 40u);
    for (const rlim_t nLimit : {8, 12}) {
        SCOPED_TRACE(nLimit);
        CliOptions options;
        options.limits = {{RLIMIT_NOFILE, nLimit}};
        ExpectExactOrStopped(full, RunCli({"-r", Root()}, options), "ファイルを開けません: ");
    }
}

// Reading some attributes of the loopback device fails outright; that is
// the one read error a test can get without privileges or special file
// systems, so the test needs it to be there.
TEST_F(CliTest, AFileThatCannotBeReadIsNamedAndExitsWithFive)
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
    EXPECT_EQ(result.nExit, 5);
    EXPECT_NE(result.strErr.find(std::string(pszFailing) + ": "), std::string::npos) << result.strErr;
}

// `pairwick-cli -r DIR | head -1` once head has gone: the write fails with
// EPIPE, which is a listing that could not be written, not a death by SIGPIPE.
TEST_F(CliTest, AClosedPipeExitsWithSeven)
{
    m_tree.WriteFile("a", "same");
    m_tree.WriteFile("b", "same");
    int pipeFds[2];
    ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);
    close(pipeFds[0]);
    CliOptions options;
    options.nStdoutFd = pipeFds[1];
    const CliResult result = RunCli({Root()}, options);
    close(pipeFds[1]);
    EXPECT_EQ(result.nExit, 7);
    EXPECT_EQ(result.strErr, std::string("pairwick-cli: standard output: ") + std::strerror(EPIPE) + "\n");
}

// A listing read through a pipe, many times the pipe's size, with names of
// any bytes: the same bytes as the listing written to a file, in every
// format.
TEST_F(CliTest, AListingThroughAPipeIsTheListingWrittenToAFile)
{
    const std::string strOdd = "odd \n\x01\xff\x1b[0m\\ \"name\" ";
    for (int i = 0; i < 3000; ++i) {
        const std::string strBytes = "pair " + std::to_string(i);
        m_tree.WriteFile("d" + std::to_string(i % 7) + "/" + strOdd + std::to_string(i) + "a", strBytes);
        m_tree.WriteFile("e" + std::to_string(i % 5) + "/" + strOdd + std::to_string(i) + "b", strBytes);
    }
    for (const char* pszFormat : {"-r", "-0", "--json"}) {
        SCOPED_TRACE(pszFormat);
        const CliResult written = RunCli({"-r", pszFormat, Root()});
        ASSERT_EQ(written.nExit, 0) << written.strErr;
        ASSERT_GT(written.strOut.size(), 256u * 1024);
        COutputPipe output;
        ASSERT_TRUE(output.IsMade());
        CliOptions options;
        options.nStdoutFd = output.WriteEnd();
        options.whileRunning = [&](pid_t) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            output.Read();
        };
        const CliResult piped = RunCli({"-r", pszFormat, Root()}, options);
        output.ReadToTheEnd();
        EXPECT_EQ(piped.nExit, 0) << piped.strErr;
        EXPECT_TRUE(output.Ended());
        EXPECT_TRUE(output.Text() == written.strOut) << "the listing through the pipe differs";
    }
}

// A copy of a file of FOLDER2 lies in a folder of FOLDER that the user
// cannot list, or can list but not search (the superuser is made nobody).
// Nothing shows that file to have no copy, nor any other: --only-in-2
// lists none, names the folder and exits with 5; --json says null and why.
// Where every folder is listed, the file with no copy is listed.
TEST_F(CliTest, FilesOnlyInFolder2AreWithheldWhenAFolderOfFolder1CouldNotBeListed)
{
    const bool bRoot = geteuid() == 0;
    struct Case
    {
        const char* pszKind;
        mode_t nMode;
    };
    const Case cases[] = {{"listable", 0755}, {"unlistable", bRoot ? 0700u : 0u}, {"unsearchable", bRoot ? 0744u : 0600u}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszKind);
        CTempTree tree;
        tree.WriteFile("lib/private/photo.jpg", "card photo");
        tree.WriteFile("lib/notes.txt", "some notes");
        tree.WriteFile("card/photo.jpg", "card photo");
        tree.WriteFile("card/new.jpg", "new photo!");
        for (const char* pszFolder : {"", "lib", "card", "lib/private"})
            ASSERT_EQ(chmod(tree.Path(pszFolder).c_str(), 0755), 0);
        for (const char* pszFile : {"lib/private/photo.jpg", "lib/notes.txt", "card/photo.jpg", "card/new.jpg"})
            ASSERT_EQ(chmod(tree.Path(pszFile).c_str(), 0644), 0);
        ASSERT_EQ(chmod(tree.Path("lib/private").c_str(), c.nMode), 0);
        const bool bListable = c.nMode == 0755;
        const std::string strPrivate = tree.Path("lib/private").str();

        CliOptions options;
        options.bUnprivileged = true;
        const CliResult lines = RunCli({"-r", "--only-in-2", tree.Path("lib").str(), tree.Path("card").str()}, options);
        const CliResult json =
            RunCli({"-r", "--only-in-2", "--json", tree.Path("lib").str(), tree.Path("card").str()}, options);
        chmod(strPrivate.c_str(), 0755);

        if (bListable) {
            EXPECT_EQ(lines.nExit, 0) << lines.strErr;
            EXPECT_EQ(lines.strOut, Lines({tree.Path("card/new.jpg")}));
            continue;
        }
        const std::string strWithheld = "pairwick-cli: " + strPrivate
            + ": this folder of FOLDER could not be listed, so no file can be shown to be only in FOLDER2: "
              "none is listed\n";
        EXPECT_EQ(lines.nExit, 5);
        EXPECT_EQ(lines.strOut, "");
        EXPECT_NE(lines.strErr.find(strWithheld), std::string::npos) << lines.strErr;
        EXPECT_EQ(json.nExit, 5);
        EXPECT_EQ(json.strOut, "{\"only_in_2\":null,\"unlisted_folder\":\"" + strPrivate + "\"}\n");
    }
}

// Names on standard error are for people: one holding a newline stays on
// its own line, and one holding an escape sequence (a terminal title) never
// reaches the terminal as one. Both show as escapes.
TEST_F(CliTest, NamesInErrorLinesAreEscaped)
{
    const std::pair<std::string, std::string> names[] = {
        {"forged\nother: No such file", "forged\\nother: No such file"},
        {"title\x1b]0;x\a", "title\\x1b]0;x\\x07"},
    };
    m_tree.WriteFile("readable", "same bytes");
    for (const auto& [strName, strShown] : names)
        m_tree.WriteFile(strName, "same bytes");
    ASSERT_EQ(chmod(m_tree.Root().c_str(), 0755), 0);
    ASSERT_EQ(chmod(P("readable").c_str(), 0644), 0);
    for (const auto& [strName, strShown] : names)
        ASSERT_EQ(chmod(P(strName).c_str(), geteuid() == 0 ? 0600 : 0), 0);

    CliOptions options;
    options.bUnprivileged = true;
    const CliResult result = RunCli({Root()}, options);
    EXPECT_EQ(result.nExit, 5);
    const std::string strDenied = std::string(": ") + std::strerror(EACCES) + "\n";
    std::string strExpected;
    for (const auto& [strName, strShown] : names)
        strExpected += Root() + "/" + strShown + strDenied;
    // In the order the files were met: compare as sets of lines.
    std::multiset<std::string> shown;
    std::istringstream lines(result.strErr);
    for (std::string strLine; std::getline(lines, strLine);)
        shown.insert(strLine);
    std::multiset<std::string> expected;
    std::istringstream expectedLines(strExpected);
    for (std::string strLine; std::getline(expectedLines, strLine);)
        expected.insert(strLine);
    EXPECT_EQ(shown, expected) << result.strErr;
    EXPECT_EQ(result.strErr.find('\x1b'), std::string::npos);
}

// A listing larger than the pipe it goes to, which nobody reads: the run is
// over and the program waits in its write, where no poll will see a cancel.
// The first signal is taken as a request to stop; the second, of either
// kind, ends the program at once, by that signal.
TEST_F(CliTest, ASecondSignalOfEitherKindEndsTheProgram)
{
    WritePairsInFolders(m_tree, 200);
    for (const auto& [nFirst, nSecond] : {std::pair{SIGINT, SIGTERM}, std::pair{SIGTERM, SIGINT}}) {
        SCOPED_TRACE(testing::Message() << "signals " << nFirst << " then " << nSecond);
        int pipeFds[2];
        ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);
        const int nCapacity = fcntl(pipeFds[1], F_SETPIPE_SZ, 4096);
        ASSERT_GT(nCapacity, 0);
        enum class Step { WaitingForFullPipe, FirstSent, SecondSent, Killed } step = Step::WaitingForFullPipe;
        auto since = std::chrono::steady_clock::now();
        CliOptions options;
        options.nStdoutFd = pipeFds[1];
        options.whileRunning = [&](pid_t pid) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            const auto waited = std::chrono::steady_clock::now() - since;
            int nPending = 0;
            if (step == Step::WaitingForFullPipe && ioctl(pipeFds[0], FIONREAD, &nPending) == 0 && nPending >= nCapacity) {
                kill(pid, nFirst);
                step = Step::FirstSent;
            } else if (step == Step::FirstSent && waited >= std::chrono::milliseconds(300)) {
                // Still there: the first signal did not end it.
                kill(pid, nSecond);
                step = Step::SecondSent;
            } else if (step == Step::SecondSent && waited >= std::chrono::seconds(5)) {
                kill(pid, SIGKILL);
                step = Step::Killed;
            } else {
                return;
            }
            since = std::chrono::steady_clock::now();
        };
        const CliResult result = RunCli({"-r", Root()}, options);
        close(pipeFds[0]);
        close(pipeFds[1]);
        EXPECT_TRUE(step == Step::SecondSent) << (step == Step::Killed ? "the second signal did not end it, SIGKILL did"
                                                                       : "it ended before the second signal");
        EXPECT_EQ(result.nExit, 128 + nSecond);
    }
}

// A listing far larger than the pipe it goes to, whose reader waits: the
// run is over and the program is blocked in a write. One signal stops the
// listing after the group being written; once the reader takes what was
// written, the program ends with 3, having printed whole groups only (a
// JSON document closed), far fewer than the run found.
TEST_F(CliTest, OneSignalStopsAListingBlockedOnASlowReader)
{
    WritePairsInFolders(m_tree, 4000);
    for (const char* pszFormat : {"-r", "--json"}) {
        SCOPED_TRACE(pszFormat);
        const CliResult full = RunCli({"-r", pszFormat, Root()});
        ASSERT_EQ(full.nExit, 0);
        COutputPipe output;
        ASSERT_TRUE(output.IsMade());
        const int nCapacity = fcntl(output.WriteEnd(), F_SETPIPE_SZ, 4096);
        ASSERT_GT(nCapacity, 0);
        std::optional<std::chrono::steady_clock::time_point> sent;
        CliOptions options;
        options.nStdoutFd = output.WriteEnd();
        options.whileRunning = [&](pid_t pid) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (sent) {
                if (std::chrono::steady_clock::now() - *sent >= std::chrono::milliseconds(300))
                    output.Read();
                return;
            }
            int nPending = 0;
            if (ioctl(output.ReadEnd(), FIONREAD, &nPending) == 0 && nPending >= nCapacity) {
                kill(pid, SIGTERM);
                sent = std::chrono::steady_clock::now();
            }
        };
        const CliResult result = RunCli({"-r", pszFormat, Root()}, options);
        output.ReadToTheEnd();
        ASSERT_TRUE(sent) << "the pipe never filled";
        EXPECT_EQ(result.nExit, 3);
        EXPECT_EQ(result.strErr, "中止イベント: 中止イベントを検出しました。\n");
        const std::string& strShown = output.Text();
        EXPECT_LT(strShown.size(), full.strOut.size() / 2);
        if (std::string(pszFormat) == "--json") {
            // Every group but the last one shown is followed by ",\n" in
            // the whole document; the stopped one ends its list there.
            ASSERT_TRUE(strShown.ends_with("}\n]}\n")) << strShown.substr(strShown.size() - std::min<size_t>(200, strShown.size()));
            const std::string strList = strShown.substr(0, strShown.size() - 4);
            EXPECT_EQ(full.strOut.compare(0, strList.size(), strList), 0) << "the groups shown, as the whole listing has them";
        } else {
            ASSERT_TRUE(strShown.ends_with("\n\n"));
            EXPECT_EQ(full.strOut.compare(0, strShown.size(), strShown), 0) << "whole groups, as the whole listing has them";
        }
    }
}

// A run stuck inside one request (a stalled share: our FUSE mount answers
// each open only after 4 s, and ignores interrupts). The first signal asks
// the run to stop; the second, of the same kind or the other, ends the
// program at once, killed by that signal. Two signals of one kind sent to
// the stuck thread would merge into one, and the run would end only at its
// next poll, requests later.
TEST_F(CliTest, ASecondSignalEndsARunStuckInASlowRequest)
{
    m_tree.WriteFile("source/a", "the same bytes");
    m_tree.WriteFile("source/b", "the same bytes");
    CPassThroughMount::Options mountOptions;
    constexpr auto kRequest = std::chrono::milliseconds(4000);
    mountOptions.nDelayMs = static_cast<unsigned>(kRequest.count());
    const CPassThroughMount mount(P("source"), mountOptions);
    if (!mount.Failure().empty())
        GTEST_SKIP() << "no FUSE mount for a slow request: " << mount.Failure();

    const std::pair<int, int> orders[] = {{SIGINT, SIGINT}, {SIGTERM, SIGTERM}, {SIGINT, SIGTERM}, {SIGTERM, SIGINT}};
    for (const auto& [nFirst, nSecond] : orders) {
        SCOPED_TRACE(testing::Message() << "signals " << nFirst << " then " << nSecond);
        // The walk takes no time; a second later the run is inside the
        // first open, which takes four. The second signal comes before the
        // first has ended the run (which leaves the stuck request behind).
        const auto started = std::chrono::steady_clock::now();
        std::optional<std::chrono::steady_clock::time_point> secondSent;
        bool bFirstSent = false;
        CliOptions options;
        options.whileRunning = [&](pid_t pid) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            const auto now = std::chrono::steady_clock::now();
            if (!bFirstSent && now - started >= std::chrono::milliseconds(1000)) {
                kill(pid, nFirst);
                bFirstSent = true;
            } else if (bFirstSent && !secondSent && now - started >= std::chrono::milliseconds(1030)) {
                kill(pid, nSecond);
                secondSent = now;
            } else if (secondSent && now - *secondSent >= std::chrono::seconds(20)) {
                kill(pid, SIGKILL);
            }
        };
        const CliResult result = RunCli({mount.Path().str()}, options);
        const auto ended = std::chrono::steady_clock::now();
        ASSERT_TRUE(secondSent) << "it ended before the second signal, status " << result.nExit;
        EXPECT_EQ(result.nExit, 128 + nSecond);
        const auto nMs = std::chrono::duration_cast<std::chrono::milliseconds>(ended - *secondSent).count();
        EXPECT_LT(ended - *secondSent, std::chrono::milliseconds(500)) << nMs << " ms";
    }
}

// On a file system that lets a request be interrupted (as most network
// file systems do), a cancel ends the program within a second although its
// request would take four more: the run is left behind with its stuck
// request, and ending the process interrupts that. A second signal right
// after the first still ends it at once, killed by that signal.
TEST_F(CliTest, ACancelEndsTheProgramWithinASecondOnAMountThatTakesInterrupts)
{
    m_tree.WriteFile("source/a", "the same bytes");
    m_tree.WriteFile("source/b", "the same bytes");
    CPassThroughMount::Options mountOptions;
    mountOptions.nDelayMs = 4000;
    mountOptions.bInterruptible = true;
    const CPassThroughMount mount(P("source"), mountOptions);
    if (!mount.Failure().empty())
        GTEST_SKIP() << "no FUSE mount for a slow request: " << mount.Failure();

    struct Case
    {
        const char* pszName;
        int nSecond;  // 0: none
        int nExit;
        std::chrono::milliseconds ceiling;  // from the last signal to the end
    };
    const Case cases[] = {
        {"SIGINT alone", 0, 3, std::chrono::milliseconds(1500)},
        {"SIGINT, then SIGTERM", SIGTERM, 128 + SIGTERM, std::chrono::milliseconds(500)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        // The walk takes no time; a second later the run is inside the
        // first open.
        const auto started = std::chrono::steady_clock::now();
        std::optional<std::chrono::steady_clock::time_point> lastSent;
        int nSent = 0;
        CliOptions options;
        options.whileRunning = [&](pid_t pid) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            const auto now = std::chrono::steady_clock::now();
            if (nSent == 0 && now - started >= std::chrono::milliseconds(1000)) {
                kill(pid, SIGINT);
                lastSent = now;
                ++nSent;
            } else if (nSent == 1 && c.nSecond != 0 && now - *lastSent >= std::chrono::milliseconds(20)) {
                kill(pid, c.nSecond);
                lastSent = now;
                ++nSent;
            } else if (lastSent && now - *lastSent >= std::chrono::seconds(20)) {
                kill(pid, SIGKILL);
            }
        };
        const CliResult result = RunCli({mount.Path().str()}, options);
        const auto ended = std::chrono::steady_clock::now();
        ASSERT_TRUE(lastSent) << "it ended before the signal, status " << result.nExit;
        EXPECT_EQ(result.nExit, c.nExit);
        const auto nMs = std::chrono::duration_cast<std::chrono::milliseconds>(ended - *lastSent).count();
        RecordProperty(c.nSecond == 0 ? "ms_to_exit_after_sigint" : "ms_to_death_after_second_signal",
                       static_cast<int>(nMs));
        EXPECT_LT(ended - *lastSent, c.ceiling) << nMs << " ms";
        if (c.nSecond == 0) {
            EXPECT_EQ(result.strErr, "中止イベント: 中止イベントを検出しました。\n");
            EXPECT_EQ(result.strOut, "");
        }
    }
}

// On a file system that holds a request and ignores interrupts, a thread
// inside it keeps its process from ending until the request returns, even
// when killed. The program the user started ends in time all the same: a
// cancel within a second (status 3, the whole output written), a second
// signal within a fifth of one. A reader of its output through a pipe (a
// pipeline) sees the end of it by then. Signals sent to its process group,
// as a terminal's Ctrl+C is, count once. With and without io_uring, and
// with the pending-signal limit used up (no signal can be queued, so the
// program's two processes tell each other through a pipe).
TEST_F(CliTest, TheProgramEndsInTimeWhileAFileSystemHoldsItsRequest)
{
    m_tree.WriteFile("source/a", "the same bytes");
    m_tree.WriteFile("source/b", "the same bytes");
    CPassThroughMount::Options mountOptions;
    mountOptions.nDelayMs = 4000;
    const CPassThroughMount mount(P("source"), mountOptions);
    if (!mount.Failure().empty())
        GTEST_SKIP() << "no FUSE mount for a slow request: " << mount.Failure();

    struct Case
    {
        const char* pszName;
        const char* pszKey;  // of the figure recorded
        bool bToGroup;  // sent to the process group rather than the process
        int nSecond;    // 0: none
        int nExit;
        std::chrono::milliseconds ceiling;  // from the last signal to the end of the output
        bool bNoSignalQueued = false;       // the pending-signal limit at 0
    };
    const Case cases[] = {
        {"SIGINT", "ms_to_exit_after_sigint", false, 0, 3, std::chrono::milliseconds(1500)},
        {"SIGINT, then SIGTERM", "ms_to_death_after_sigterm", false, SIGTERM, 128 + SIGTERM,
         std::chrono::milliseconds(500)},
        {"Ctrl+C", "ms_to_exit_after_group_sigint", true, 0, 3, std::chrono::milliseconds(1500)},
        {"Ctrl+C twice", "ms_to_death_after_second_group_sigint", true, SIGINT, 128 + SIGINT,
         std::chrono::milliseconds(500)},
        {"SIGINT, no signal queued", "ms_to_exit_after_sigint_unqueued", false, 0, 3, std::chrono::milliseconds(1500),
         true},
    };
    for (const bool bRing : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.pszName << (bRing ? ", io_uring allowed" : ", io_uring refused"));
            COutputPipe output;
            ASSERT_TRUE(output.IsMade());
            // The walk takes no time; a second later the run is inside the
            // first open.
            const auto started = std::chrono::steady_clock::now();
            std::optional<std::chrono::steady_clock::time_point> lastSent;
            int nSent = 0;
            CliOptions options;
            options.nStdoutFd = output.WriteEnd();
            options.bOwnProcessGroup = true;
            options.bRefuseIoUring = !bRing;
            if (c.bNoSignalQueued)
                options.limits = {{RLIMIT_SIGPENDING, 0}};
            options.whileRunning = [&](pid_t pid) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                output.Read();
                const auto now = std::chrono::steady_clock::now();
                const pid_t target = c.bToGroup ? -pid : pid;
                if (nSent == 0 && now - started >= std::chrono::milliseconds(1000)) {
                    kill(target, SIGINT);
                    lastSent = now;
                    ++nSent;
                } else if (nSent == 1 && c.nSecond != 0 && now - *lastSent >= std::chrono::milliseconds(20)) {
                    kill(target, c.nSecond);
                    lastSent = now;
                    ++nSent;
                } else if (lastSent && now - *lastSent >= std::chrono::seconds(20)) {
                    kill(target, SIGKILL);
                }
            };
            const CliResult result = RunCli({"--json", mount.Path().str()}, options);
            const auto ended = std::chrono::steady_clock::now();
            output.ReadToTheEnd();
            ASSERT_TRUE(lastSent) << "it ended before the signal, status " << result.nExit;
            ASSERT_TRUE(output.Ended());
            const auto outputEnded = *output.Ended();
            EXPECT_EQ(result.nExit, c.nExit);
            const auto nMs = std::chrono::duration_cast<std::chrono::milliseconds>(ended - *lastSent).count();
            const auto nOutputMs = std::chrono::duration_cast<std::chrono::milliseconds>(outputEnded - *lastSent).count();
            RecordProperty(std::string(c.pszKey) + (bRing ? "_io_uring" : "_no_io_uring"), static_cast<int>(nMs));
            EXPECT_LT(ended - *lastSent, c.ceiling) << nMs << " ms";
            EXPECT_LT(outputEnded - *lastSent, c.ceiling) << nOutputMs << " ms";
            if (c.nSecond == 0) {
                EXPECT_EQ(result.strErr, "中止イベント: 中止イベントを検出しました。\n");
                EXPECT_EQ(output.Text(), "{\"groups\":[]}\n");
            }
        }
    }
}

// An exception the program did not expect, thrown from readdir in a real
// process (a preloaded library): a message and status 8, never an abort.
TEST_F(CliTest, AnUnexpectedErrorExitsWithEight)
{
    m_tree.WriteFile("sub/a", "same");
    m_tree.WriteFile("sub/b", "same");
    const std::pair<const char*, const char*> cases[] = {
        {"standard", "injected by the test"},
        {"other", "an exception of unknown type"},
    };
    for (const auto& [pszKind, pszWhat] : cases) {
        SCOPED_TRACE(pszKind);
        CliOptions options;
        options.environment = {{"LD_PRELOAD", PAIRWICK_THROWING_READDIR_PATH}, {"PAIRWICK_TEST_THROW", pszKind}};
        const CliResult result = RunCli({"-r", Root()}, options);
        EXPECT_EQ(result.nExit, 8);
        EXPECT_EQ(result.strOut, "");
        EXPECT_EQ(result.strErr, std::string("pairwick-cli: unexpected error, stopped: ") + pszWhat + "\n");
    }
}

} // namespace
