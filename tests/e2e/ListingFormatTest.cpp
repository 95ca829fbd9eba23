/*
 * Runs the command-line program on a temporary folder and compares its NUL-separated and JSON
 * listings byte for byte with strings built here. One table of awkward file names feeds both the
 * fixture, which writes each name and a plainly named twin with equal contents, and the expected
 * output. The order of groups is read back from the folder rather than fixed, so the expected text
 * follows the order in which the folder lists its names. The remaining tests cover empty results,
 * a missing folder and conflicting options.
 */
#include "CTempTree.h"
#include "ProgramRun.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace std::string_literals;

// A name as the folder holds it, and what the JSON listing must say for
// "./" followed by it: the readable text and, for a name that is not UTF-8,
// the exact bytes in Base64.
struct NameCase
{
    std::string strName;
    std::string strJsonPath;
    std::string strBase64;
};

// A case's index also fixes its file size and its twin's name, so moving a row changes both. In
// the invalid names every offending byte becomes its own U+FFFD: the three bytes ED A0 80 give
// three. The Base64 covers the "./" prefix too, which is why each such value starts with "Li".
const std::vector<NameCase> kNameCases = {
    {"line\nbreak", R"(./line\nbreak)", ""},
    {"\xff\xfe-not-utf8", "./\uFFFD\uFFFD-not-utf8", "Li///i1ub3QtdXRmOA=="},
    {"日本語 😀.txt", "./日本語 😀.txt", ""},
    {"tab\tquote\"back\\slash\x01\x7f", R"(./tab\tquote\"back\\slash\u0001)" "\x7f", ""},
    {"\xc0\xaf-overlong", "./\uFFFD\uFFFD-overlong", "Li/Ary1vdmVybG9uZw=="},
    {"\xed\xa0\x80-surrogate", "./\uFFFD\uFFFD\uFFFD-surrogate", "Li/toIAtc3Vycm9nYXRl"},
    {"\xf4\x90\x80\x80-past-max", "./\uFFFD\uFFFD\uFFFD\uFFFD-past-max", "Li/0kICALXBhc3QtbWF4"},
    {"cut-\xe6\x97", "./cut-\uFFFD\uFFFD", "Li9jdXQt5pc="},
};

// GoogleTest constructs a new fixture for each test, so no test sees files left by another.
class ListingFormatTest : public testing::Test
{
protected:
    // Each case's name in the root, and a twin with a plain name in sub/;
    // the contents of case i are i + 1 bytes, so every case is a group of
    // its own with a size of its own.
    ListingFormatTest()
    {
        for (size_t i = 0; i < kNameCases.size(); ++i) {
            const std::string strContents(i + 1, 'x');
            m_tree.WriteFile(kNameCases[i].strName, strContents);
            m_tree.WriteFile(TwinName(i), strContents);
        }
    }

    static std::string TwinName(size_t i) { return "sub/twin-" + std::to_string(i); }

    // The cases in the order the walk meets them, which is the group order.
    std::vector<size_t> GroupOrder() const
    {
        // Names that match no case, such as the folder "sub", are skipped.
        std::vector<size_t> order;
        for (const std::string& strName : ListFolder(m_tree.Root())) {
            const auto it = std::find_if(kNameCases.begin(), kNameCases.end(),
                                         [&](const NameCase& c) { return c.strName == strName; });
            if (it != kNameCases.end())
                order.push_back(static_cast<size_t>(it - kNameCases.begin()));
        }
        return order;
    }

    ProgramResult RunInTree(const std::vector<std::string>& args) const
    {
        // Running inside the tree lets the tests pass "." and get paths that start with "./"
        // instead of the temporary folder's own path.
        ProgramOptions options;
        options.strWorkingFolder = m_tree.Root().str();
        return RunProgram(PAIRWICK_CLI_PATH, args, options);
    }

    CTempTree m_tree;
};

TEST_F(ListingFormatTest, NullEndsEachPathAndEachGroupWithANul)
{
    std::string strExpected;
    // The terminator is added as a char because a "\0" literal would append nothing. Case 0 gives
    // "./line\nbreak", NUL, "./sub/twin-0", NUL, and a further NUL that closes the group.
    for (const size_t i : GroupOrder())
        strExpected += "./" + kNameCases[i].strName + '\0' + "./" + TwinName(i) + '\0' + '\0';
    // A name that came back altered from the folder would drop out of the expected text, so the
    // count must match the table.
    ASSERT_EQ(GroupOrder().size(), kNameCases.size());

    for (const char* pszOption : {"-0", "--null"}) {
        const ProgramResult result = RunInTree({"-r", pszOption, "."});
        EXPECT_EQ(result.nExit, 0) << result.strErr;
        EXPECT_EQ(result.strOut, strExpected) << pszOption;
    }
}

TEST_F(ListingFormatTest, JsonGivesSizeAndMembersAndKeepsEveryNameRecoverable)
{
    std::string strExpected = "{\"groups\":[\n";
    bool bFirst = true;
    for (const size_t i : GroupOrder()) {
        const NameCase& c = kNameCases[i];
        std::string strMember = "{\"path\":\"" + c.strJsonPath + "\"";
        // A name that is valid UTF-8 has no path_base64 key at all, not an empty one.
        if (!c.strBase64.empty())
            strMember += ",\"path_base64\":\"" + c.strBase64 + "\"";
        strMember += "}";
        // The s suffix makes both branches std::string, since two plain literals could not be
        // joined with +. Case 2 has size 3, and its root name comes before its twin.
        strExpected += (bFirst ? ""s : ",\n"s) + "{\"size\":" + std::to_string(i + 1) + ",\"members\":[" + strMember +
                       ",{\"path\":\"./" + TwinName(i) + "\"}]}";
        bFirst = false;
    }
    strExpected += "\n]}\n";

    const ProgramResult result = RunInTree({"--json", "-r", "."});
    EXPECT_EQ(result.nExit, 0) << result.strErr;
    EXPECT_EQ(result.strOut, strExpected);
}

TEST_F(ListingFormatTest, NoGroupsGiveAnEmptyListingInEveryFormat)
{
    const ProgramResult json = RunInTree({"--json", "."});
    EXPECT_EQ(json.nExit, 0);
    // Without -r only the root's files count, and their sizes run from 1 to 8 with no two alike.
    EXPECT_EQ(json.strOut, "{\"groups\":[]}\n") << "sub/ holds the twins, and it is not searched";
    const ProgramResult null = RunInTree({"-0", "."});
    EXPECT_EQ(null.nExit, 0);
    EXPECT_EQ(null.strOut, "");
}

TEST_F(ListingFormatTest, ARefusedFolderGetsNoListingAtAll)
{
    for (const char* pszFormat : {"--json", "-0"}) {
        const ProgramResult result = RunInTree({pszFormat, "missing"});
        EXPECT_EQ(result.nExit, 1);
        EXPECT_EQ(result.strOut, "") << pszFormat << ": nothing was searched, so not even an empty listing";
    }
}

TEST_F(ListingFormatTest, OnlyOneFormatCanBeChosen)
{
    // The first element spells out its type so that the loop can deduce it for the braced second
    // one.
    for (const auto& args : {std::vector<std::string>{"-0", "--json", "."}, {"--json", "--null", "."}}) {
        const ProgramResult result = RunInTree(args);
        EXPECT_EQ(result.nExit, 2);
        EXPECT_EQ(result.strOut, "");
        EXPECT_TRUE(result.strErr.starts_with("pairwick-cli: -0 and --json cannot be used together\n")) << result.strErr;
    }
    EXPECT_EQ(RunInTree({"-0", "-0", "."}).nExit, 0) << "the same format twice is no conflict";
}

} // namespace
