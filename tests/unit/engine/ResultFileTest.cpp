/*
 * Checks the saving of a run's groups to a file: the format chosen from the path, the bytes
 * written and what a failure leaves behind. The fixture makes a real run that finds two groups,
 * and the tests save into a second temp tree, whose folder can then be searched for leftovers. The
 * expected text comes from WriteGroupListing on a temporary stream, so the saved file and the
 * printed listing are held to the same bytes.
 */
#include "CRecordingHost.h"
#include "CRunState.h"
#include "CTempTree.h"
#include "CancelSignal.h"
#include "DetectionRun.h"
#include "ResultFile.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// What the console would print for the run.
std::string Printed(const CRunState& state, ListingFormat format)
{
    std::FILE* pFile = std::tmpfile();
    EXPECT_EQ(WriteGroupListing(state, format, pFile), 0);
    std::rewind(pFile);
    std::string text;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pFile)) > 0;)
        text.append(buffer, n);
    std::fclose(pFile);
    return text;
}

// A finished run over two groups, one with a name that is not UTF-8.
class ResultFileTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The two groups differ in size, 11 and 6 bytes, which lets a test tell them apart; the 7
        // bytes of "alone" match no other file.
        m_files.WriteFile("a", "first group");
        m_files.WriteFile("sub/b", "first group");
        m_files.WriteFile("c\xFF", "second");
        m_files.WriteFile("d", "second");
        m_files.WriteFile("alone", "no copy");
        RunRequest request;
        request.strFolder1 = m_files.Root();
        ASSERT_EQ(RunDetection(m_host, m_cancel, request, m_state), RunOutcome::Completed);
        ASSERT_EQ(m_state.m_nGroupCount, 2);
    }

    // Only the output's own folder: a leftover file would show.
    std::vector<std::string> OutputFolder() const { return ListFolder(m_out.Root()); }

    CTempTree m_files;
    CTempTree m_out;
    CRecordingHost m_host;
    std::atomic<bool> m_bStop{false};
    CCancelSignal m_cancel{m_bStop};
    CRunState m_state;
};

TEST(ListingFormatForPath, JsonByItsExtensionAnythingElseAsLines)
{
    EXPECT_EQ(ListingFormatForPath("/x/r.json"), ListingFormat::Json);
    EXPECT_EQ(ListingFormatForPath("/x/r.JSON"), ListingFormat::Json);
    EXPECT_EQ(ListingFormatForPath(".json"), ListingFormat::Json);
    EXPECT_EQ(ListingFormatForPath("/x/r.txt"), ListingFormat::Lines);
    EXPECT_EQ(ListingFormatForPath("/x/json"), ListingFormat::Lines);
    EXPECT_EQ(ListingFormatForPath("/x/r"), ListingFormat::Lines);
}

TEST_F(ResultFileTest, SavesWhatTheConsolePrintsAndReplacesAnOlderFile)
{
    for (const auto& [pszName, format] : {std::pair{"r.txt", ListingFormat::Lines}, {"r.json", ListingFormat::Json}}) {
        SCOPED_TRACE(pszName);
        m_out.WriteFile(pszName, "an older file, longer than the new one would be? no matter");
        // No format is handed over: it has to follow from the file name, while Printed is told
        // which one to expect.
        EXPECT_EQ(SaveGroupListing(m_state, m_out.Path(pszName)), 0);
        EXPECT_EQ(ReadWhole(m_out.Path(pszName)), Printed(m_state, format));
    }
    EXPECT_EQ(OutputFolder().size(), 2u);
    // Two empty listings would be equal as well, so one known path is looked for.
    EXPECT_NE(ReadWhole(m_out.Path("r.txt")).find(m_files.Path("sub/b").str() + "\n"), std::string::npos);
}

TEST_F(ResultFileTest, AGroupLeftWithOneMemberIsNoLongerListed)
{
    // The order of the groups is not assumed: the one whose files have 11 bytes holds "first
    // group".
    const int nFirstGroup = m_state.m_groups[0].GetAt(0)->nSize == 11 ? 0 : 1;
    m_state.m_groups[nFirstGroup].RemoveAt(1);
    EXPECT_EQ(SaveGroupListing(m_state, m_out.Path("r.txt")), 0);
    const std::string text = ReadWhole(m_out.Path("r.txt"));
    EXPECT_EQ(text.find(m_files.Path("a").str()), std::string::npos);
    EXPECT_EQ(text.find(m_files.Path("sub/b").str()), std::string::npos);
    // Leaves room for the two paths and three more bytes, so any remnant of the dropped group
    // would show in the size.
    EXPECT_EQ(text.size(), m_files.Path("c\xFF").GetLength() + m_files.Path("d").GetLength() + 3);
}

TEST_F(ResultFileTest, AFailedWriteSaysWhyAndLeavesNothingHalfWritten)
{
    m_out.WriteFile("old.txt", "kept as it was");
    m_out.MakeFolder("a folder.txt/inside");
    EXPECT_EQ(SaveGroupListing(m_state, m_out.Path("missing/r.txt")), ENOENT);
    EXPECT_EQ(SaveGroupListing(m_state, m_out.Path("a folder.txt")), EISDIR);

    // A file system that takes only a few bytes: the write itself fails.
    std::signal(SIGXFSZ, SIG_IGN);
    // With SIGXFSZ ignored, a write past the size limit fails with EFBIG instead of ending the
    // process.
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit tight = previous;
    // Only the soft limit is lowered: with the hard one untouched, the old value can be put back
    // without privileges.
    tight.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
    // The limit holds for the whole process, so the result is kept aside and the limit restored
    // before anything is checked.
    const int nError = SaveGroupListing(m_state, m_out.Path("old.txt"));
    setrlimit(RLIMIT_FSIZE, &previous);
    EXPECT_EQ(nError, EFBIG);

    EXPECT_EQ(ReadWhole(m_out.Path("old.txt")), "kept as it was");
    EXPECT_EQ(ListFolder(m_out.Path("a folder.txt")), std::vector<std::string>{"inside"});
    // These are "old.txt" and "a folder.txt"; a partly written file would be a third.
    EXPECT_EQ(OutputFolder().size(), 2u);
}

} // namespace
