#include "CEntryFilter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(EntryFilterTest, SizesAsUsersWriteThem)
{
    struct Case
    {
        const char* pszText;
        std::optional<uint64_t> nExpected;
    };
    const Case cases[] = {
        {"0", 0},
        {"4096", 4096},
        {"1k", 1024},
        {"10K", 10240},
        {"3M", 3u << 20},
        {"2G", uint64_t{2} << 30},
        {"1T", uint64_t{1} << 40},
        {"1048576T", uint64_t{1} << 60},
        {"1048577T", std::nullopt},   // past 2^60: absurd
        {"99999999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"-5", std::nullopt},
        {"+5", std::nullopt},
        {"5KB", std::nullopt},
        {"5X", std::nullopt},
        {"1.5M", std::nullopt},
        {" 5", std::nullopt},
        {"K", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseSizeText(c.pszText), c.nExpected) << "'" << c.pszText << "'";
}

TEST(EntryFilterTest, MalformedPatternsAreRefusedWithAReason)
{
    for (const char* pszBad : {"", "/", "//", "a//b", "[abc", "x[!", "trail\\", "photos/[a-"})
        EXPECT_TRUE(CheckExcludePattern(pszBad).has_value()) << "'" << pszBad << "'";
    for (const char* pszGood : {"node_modules", "*.tmp", ".git", "photos/cache", "/build", "cache/", "[]]x",
                                "a\\[b", "@eaDir", "#recycle", "キャッシュ"})
        EXPECT_FALSE(CheckExcludePattern(pszGood).has_value()) << "'" << pszGood << "'";
}

TEST(EntryFilterTest, NamesAndPathsBelowTheFolderGiven)
{
    const CEntryFilter filter(
        FilterSettings{1, {"node_modules", "*.tmp", "photos/cache", "build/", "/top/*.log", "/only-here/"}});
    ASSERT_TRUE(filter.NeedsSubPath());
    struct Case
    {
        const char* pszName;
        const char* pszSubPath;
        bool bFolder;
        bool bLeftOut;
    };
    const Case cases[] = {
        {"node_modules", "", true, true},
        {"node_modules", "a/b", true, true},      // a name pattern matches at any depth
        {"node_modules", "a", false, true},       // and files too
        {"x.tmp", "deep/er", false, true},
        {"x.tmp.keep", "", false, false},
        {"cache", "photos", true, true},          // a path pattern, from the folder given
        {"cache", "old/photos", true, false},     // ...and only from there
        {"cache", "", true, false},
        {"build", "src", true, true},             // "build/": folders only
        {"build", "src", false, false},
        {"a.log", "top", false, true},
        {"a.log", "top/sub", false, false},       // '*' does not cross a '/'
        {"only-here", "", true, true},            // a leading '/': the folder given's own
        {"only-here", "deeper", true, false},
        {"only-here", "", false, false},          // ...and, ending in '/', a folder
    };
    for (const Case& c : cases)
        EXPECT_EQ(filter.LeavesOutName(c.pszName, c.pszSubPath, c.bFolder), c.bLeftOut)
            << c.pszSubPath << " / " << c.pszName;
}

// As in the shell: a wildcard never stands for a name's leading dot,
// wherever the name lies in a path pattern; a dot written out matches it.
TEST(EntryFilterTest, WildcardsDoNotMatchALeadingDot)
{
    struct Case
    {
        const char* pszPattern;
        const char* pszName;
        const char* pszSubPath;
        bool bLeftOut;
    };
    const Case cases[] = {
        {"*hidden", ".hidden", "", false},
        {"*hidden", "not.hidden", "", true},
        {"*", ".git", "a", false},
        {"?git", ".git", "", false},
        {"[.]git", ".git", "", false},
        {"[!a]git", ".git", "", false},
        {".*", ".git", "a", true},
        {".git", ".git", "a/b", true},
        {"*.tmp", ".x.tmp", "", false},
        {"*.tmp", "x.tmp", "", true},
        {"photos/*", ".thumbs", "photos", false},
        {"photos/*", "thumbs", "photos", true},
        {"*/cache", "cache", ".config", false},
        {".*/cache", "cache", ".config", true},
    };
    for (const Case& c : cases) {
        const CEntryFilter filter(FilterSettings{1, {c.pszPattern}});
        EXPECT_EQ(filter.LeavesOutName(c.pszName, c.pszSubPath, true), c.bLeftOut)
            << c.pszPattern << " on " << c.pszSubPath << " / " << c.pszName;
    }
}

TEST(EntryFilterTest, SmallFilesButNeverEmptyOnes)
{
    const CEntryFilter filter(FilterSettings{4096, {}});
    EXPECT_FALSE(filter.LeavesOutSomeName());
    EXPECT_TRUE(filter.LeavesOutSize(1));
    EXPECT_TRUE(filter.LeavesOutSize(4095));
    EXPECT_FALSE(filter.LeavesOutSize(4096));
    // An empty file is left out by the run's own rule, not counted as excluded.
    EXPECT_FALSE(filter.LeavesOutSize(0));
}

} // namespace
