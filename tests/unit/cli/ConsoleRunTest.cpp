// The console front end inside this process, so that faults can be injected
// at the system-call seam: each one must end in its own exit status, with
// the groups known complete on standard output and the reason on standard
// error.

#include "CRecordingHost.h"
#include "CTempTree.h"
#include "ConsoleOutput.h"
#include "ConsoleRun.h"
#include "SystemCalls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct ConsoleResult
{
    int nExit = -1;
    std::string strOut;
    std::string strErr;
};

ConsoleResult RunConsoleWith(std::vector<std::string> args)
{
    args.insert(args.begin(), "pairwick-cli");
    std::vector<char*> argv;
    for (std::string& strArg : args)
        argv.push_back(strArg.data());
    argv.push_back(nullptr);
    std::FILE* pOut = std::tmpfile();
    std::FILE* pErr = std::tmpfile();
    if (!pOut || !pErr)
        return {};
    const std::atomic<bool> bNoEnd{false};
    ConsoleResult result;
    result.nExit = RunConsole(static_cast<int>(args.size()), argv.data(), bNoEnd, pOut, pErr);
    result.strOut = ReadBack(pOut);
    result.strErr = ReadBack(pErr);
    return result;
}

class ConsoleRunTest : public testing::Test
{
protected:
    // A pair in the root, found first, and a pair of larger files in a
    // subfolder, whose reading starts only once the first group is made.
    void MakePairs()
    {
        m_tree.WriteFile("a1", "small twins");
        m_tree.WriteFile("a2", "small twins");
        const std::string big = PatternBytes(200'000, 5);
        m_tree.WriteFile("sub/b1", big);
        m_tree.WriteFile("sub/b2", big);
    }

    std::string RootGroup() const
    {
        std::vector<std::string> order = ListFolder(m_tree.Root());
        std::erase_if(order, [](const std::string& strName) { return strName != "a1" && strName != "a2"; });
        return m_tree.Path(order[0]).str() + "\n" + m_tree.Path(order[1]).str() + "\n\n";
    }

    std::string Root() const { return m_tree.Root().str(); }

    CTempTree m_tree;
};

// One bad sector ends nothing but that file's part in the run: it is named
// like a file that could not be opened, and the rest is listed whole.
TEST_F(ConsoleRunTest, AReadFailingPartWayNamesTheFileAndTheRunGoesOnToFive)
{
    MakePairs();
    m_tree.WriteFile("sub/b3", PatternBytes(200'000, 5));
    int nReadsOfB1 = 0;
    sys::CFaultScope fault([&](sys::Call call, const char* pszName) {
        // The first read of sub/b1 is its first block; the next is part-way.
        return call == sys::Call::Read && std::string_view(pszName).ends_with("b1") && ++nReadsOfB1 == 2 ? EIO : 0;
    });
    const ConsoleResult result = RunConsoleWith({"-r", Root()});
    EXPECT_EQ(result.nExit, 5);
    std::string strOthers;
    for (const std::string& strName : ListFolder(m_tree.Path("sub")))
        if (strName != "b1")
            strOthers += Root() + "/sub/" + strName + "\n";
    EXPECT_EQ(result.strOut, RootGroup() + strOthers + "\n");
    EXPECT_EQ(result.strErr, Root() + "/sub/b1: " + std::strerror(EIO) + "\n");
}

TEST_F(ConsoleRunTest, MemoryRunningOutExitsWithSixAndSaysSo)
{
    MakePairs();
    sys::CFaultScope fault([&](sys::Call call, const char* pszName) -> int {
        if (call == sys::Call::Open && std::strstr(pszName, "b2"))
            throw std::bad_alloc();
        return 0;
    });
    const ConsoleResult result = RunConsoleWith({"-r", Root()});
    EXPECT_EQ(result.nExit, 6);
    EXPECT_EQ(result.strOut, RootGroup());
    EXPECT_EQ(result.strErr, "メモリ不足: メモリが足りなくなったため、調査を中止しました。\n一覧は途中までのものです。\n");
}

// What a run could not list, examine or open is named, one line each, and
// the run goes on with the rest; the status tells a script it happened.
TEST_F(ConsoleRunTest, EntriesThatCouldNotBeReachedAreNamedAndExitWithFive)
{
    MakePairs();
    m_tree.WriteFile("closed/c1", "hidden twins");
    m_tree.WriteFile("c2", "hidden twins");
    struct Case
    {
        const char* pszName;
        sys::Call call;
        const char* pszFailing;  // name the call is about; nullptr: every listing step
        int nError;
        std::string strLine;
        std::string strOut;
    };
    const Case cases[] = {
        {"a file that cannot be opened", sys::Call::Open, "a2", EACCES,
         m_tree.Path("a2").str() + ": " + std::strerror(EACCES) + "\n", ""},
        {"a file that cannot be examined", sys::Call::Stat, "a2", EIO,
         m_tree.Path("a2").str() + ": " + std::strerror(EIO) + "\n", ""},
        {"a folder that cannot be opened", sys::Call::Open, "closed", EACCES,
         m_tree.Path("closed").str() + ": " + std::strerror(EACCES) + "\n", RootGroup()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        sys::CFaultScope fault([&](sys::Call call, const char* pszName) {
            const std::string_view name(pszName);
            return call == c.call && (name == c.pszFailing || name.ends_with(std::string("/") + c.pszFailing))
                ? c.nError
                : 0;
        });
        const ConsoleResult result = RunConsoleWith({"-r", Root()});
        EXPECT_EQ(result.nExit, 5);
        EXPECT_NE(result.strErr.find(c.strLine), std::string::npos) << result.strErr;
        EXPECT_TRUE(result.strOut.ends_with(m_tree.Path("sub/b1").str() + "\n" + m_tree.Path("sub/b2").str() + "\n\n") ||
                    result.strOut.ends_with(m_tree.Path("sub/b2").str() + "\n" + m_tree.Path("sub/b1").str() + "\n\n"))
            << "the rest is grouped: " << result.strOut;
        if (!c.strOut.empty()) {
            EXPECT_TRUE(result.strOut.starts_with(c.strOut)) << result.strOut;
        }
    }
}

TEST_F(ConsoleRunTest, DescriptorsThatCannotBeHadExitWithSix)
{
    MakePairs();
    bool bGrouping = false;
    sys::CFaultScope fault([&](sys::Call call, const char* pszName) {
        if (call == sys::Call::Open && std::string_view(pszName).ends_with("1"))
            bGrouping = true;
        return bGrouping && call == sys::Call::Open ? EMFILE : 0;
    });
    const ConsoleResult result = RunConsoleWith({"-r", Root()});
    EXPECT_EQ(result.nExit, 6);
    EXPECT_TRUE(result.strErr.starts_with("ファイルを開けません: ")) << result.strErr;
}

TEST(ConsoleHelpTest, HelpNamesEveryExitStatus)
{
    const ConsoleResult result = RunConsoleWith({"--help"});
    EXPECT_EQ(result.nExit, 0);
    const char* const statuses[] = {
        "  0  completed, every entry looked at\n",
        "  1  a folder was refused (empty, missing, not a folder, the same twice)\n",
        "  2  usage error\n",
        "  3  cancelled (SIGINT or SIGTERM)\n",
        "  4  a read failed in a way that stops the whole run (one file that cannot\n",
        "  5  completed, but some entries could not be listed, examined, opened or\n",
        "  6  stopped: out of memory or file descriptors\n",
        "  7  the listing could not be written to standard output (a closed pipe too)\n",
        "  8  stopped by an unexpected error (a fault of pairwick-cli); the message\n",
    };
    for (const char* pszStatus : statuses)
        EXPECT_NE(result.strOut.find(pszStatus), std::string::npos) << pszStatus;
}

} // namespace

// A library (lib) and a folder to check against it (imp): one copy across,
// a file of imp with a size lib has but other bytes, one of a size lib has
// not, a pair within lib alone, and a pair of sizes for the faults below.
class TwoFolderConsoleTest : public ConsoleRunTest
{
protected:
    void SetUp() override
    {
        m_tree.WriteFile("lib/a", "copy one");
        m_tree.WriteFile("imp/a", "copy one");
        m_tree.WriteFile("imp/b", "not here");
        m_tree.WriteFile("imp/c", "alone in its size");
        m_tree.WriteFile("lib/d", "twins in lib only");
        m_tree.WriteFile("lib/e", "twins in lib only");
        m_tree.WriteFile("lib/g", "abcde");
        m_tree.WriteFile("imp/f", "12345");
        m_tree.WriteFile("imp/empty", "");
    }

    std::string Lib() const { return m_tree.Path("lib").str(); }
    std::string Imp() const { return m_tree.Path("imp").str(); }

    // The files of imp among names, in the order the folder lists them.
    std::vector<std::string> ImpInWalkOrder(const std::vector<std::string>& names) const
    {
        std::vector<std::string> paths;
        for (const std::string& strName : ListFolder(m_tree.Path("imp")))
            if (std::find(names.begin(), names.end(), strName) != names.end())
                paths.push_back(Imp() + "/" + strName);
        return paths;
    }

    static std::string Joined(const std::vector<std::string>& paths, char chEnd)
    {
        std::string text;
        for (const std::string& strPath : paths)
            text += strPath + chEnd;
        return text;
    }
};

TEST_F(TwoFolderConsoleTest, GroupsAcrossTheFoldersInEveryFormat)
{
    const ConsoleResult lines = RunConsoleWith({Lib(), Imp()});
    EXPECT_EQ(lines.nExit, 0) << lines.strErr;
    EXPECT_EQ(lines.strOut, Lib() + "/a\n" + Imp() + "/a\n\n");

    const ConsoleResult nul = RunConsoleWith({"-0", Lib(), Imp()});
    EXPECT_EQ(nul.strOut, Lib() + "/a" + '\0' + Imp() + "/a" + '\0' + '\0');

    // The document holds the files of folder 2 with no copy too, in walk order.
    std::string onlyIn2;
    for (const std::string& strPath : ImpInWalkOrder({"b", "c", "f"}))
        onlyIn2 += (onlyIn2.empty() ? "\n" : ",\n") + ("{\"path\":\"" + strPath + "\",\"folder\":2}");
    const ConsoleResult json = RunConsoleWith({"--json", Lib(), Imp()});
    EXPECT_EQ(json.strOut, "{\"groups\":[\n{\"size\":8,\"members\":[{\"path\":\"" + Lib() + "/a\",\"folder\":1},{\"path\":\""
                               + Imp() + "/a\",\"folder\":2}]}\n],\n\"only_in_2\":[" + onlyIn2 + "\n]}\n");
}

TEST_F(TwoFolderConsoleTest, OnlyIn2ListsTheFilesWithNoCopyInWalkOrder)
{
    const std::vector<std::string> expected = ImpInWalkOrder({"b", "c", "f"});
    const ConsoleResult lines = RunConsoleWith({"--only-in-2", Lib(), Imp()});
    EXPECT_EQ(lines.nExit, 0) << lines.strErr;
    EXPECT_EQ(lines.strOut, Joined(expected, '\n'));

    const ConsoleResult nul = RunConsoleWith({"--only-in-2", "-0", Lib(), Imp()});
    EXPECT_EQ(nul.strOut, Joined(expected, '\0'));

    const ConsoleResult json = RunConsoleWith({"--json", "--only-in-2", Lib(), Imp()});
    std::string strJson = "{\"only_in_2\":[";
    for (size_t i = 0; i < expected.size(); ++i)
        strJson += std::string(i == 0 ? "\n" : ",\n") + "{\"path\":\"" + expected[i] + "\",\"folder\":2}";
    EXPECT_EQ(json.strOut, strJson + "\n]}\n");
}

// A file that could not be read is named and never listed as having no
// copy; neither is one whose size a file of folder 1 that could not be
// read has too.
TEST_F(TwoFolderConsoleTest, AFileNotShownToHaveNoCopyIsNeverListed)
{
    for (const char* pszUnreadable : {"imp/f", "lib/g"}) {
        SCOPED_TRACE(pszUnreadable);
        const std::string strUnreadable = m_tree.Path(pszUnreadable).str();
        const std::string strName = strUnreadable.substr(strUnreadable.rfind('/') + 1);
        sys::CFaultScope fault([&](sys::Call call, const char* pszName) {
            const std::string_view name(pszName);
            return call == sys::Call::Open && (name == strName || name.ends_with("/" + strName)) ? EACCES : 0;
        });
        const ConsoleResult result = RunConsoleWith({"--only-in-2", Lib(), Imp()});
        EXPECT_EQ(result.nExit, 5);
        EXPECT_EQ(result.strOut, Joined(ImpInWalkOrder({"b", "c"}), '\n'));
        EXPECT_EQ(result.strErr, strUnreadable + ": " + std::strerror(EACCES) + "\n");
    }
}

// A file that grew or shrank between the walk and its reading was never
// compared at its new length: named as changed, never listed.
TEST_F(TwoFolderConsoleTest, AFileWhoseLengthChangedSinceTheWalkIsNamedAndNeverListed)
{
    const std::string strChanged = m_tree.Path("imp/f").str();
    for (const char* pszAdded : {"6", "67890"}) {
        SCOPED_TRACE(pszAdded);
        m_tree.WriteFile("imp/f", "12345");
        bool bGrown = false;
        sys::CFaultScope fault([&](sys::Call call, const char* pszName) {
            const std::string_view name(pszName);
            if (call == sys::Call::Open && !bGrown && (name == "f" || name.ends_with("/f"))) {
                // In place: the same file, only longer.
                std::FILE* pFile = std::fopen(strChanged.c_str(), "ab");
                if (pFile) {
                    std::fputs(pszAdded, pFile);
                    std::fclose(pFile);
                }
                bGrown = true;
            }
            return 0;
        });
        const ConsoleResult result = RunConsoleWith({"--only-in-2", Lib(), Imp()});
        EXPECT_TRUE(bGrown);
        EXPECT_EQ(result.nExit, 5);
        EXPECT_EQ(result.strOut, Joined(ImpInWalkOrder({"b", "c"}), '\n'));
        EXPECT_TRUE(result.strErr.starts_with(strChanged + ": ")) << result.strErr;
    }
}

TEST_F(TwoFolderConsoleTest, TheSameFolderTwiceIsRefused)
{
    m_tree.MakeSymlink(Lib(), "link-to-lib");
    for (const std::string& strFolder2 : {Lib(), Lib() + "/", m_tree.Path("link-to-lib").str()}) {
        const ConsoleResult result = RunConsoleWith({"-r", Lib(), strFolder2});
        EXPECT_EQ(result.nExit, 1);
        EXPECT_EQ(result.strOut, "");
        EXPECT_EQ(result.strErr, "フォルダ２の指定: フォルダ１とフォルダ２が同じフォルダです。\n");
    }
}
