/*
 * Runs the built programs as separate processes and compares their exit status and printed text
 * with the expected version and usage lines.
 */
#include "ProgramRun.h"

#include <gtest/gtest.h>

namespace {

TEST(VersionTest, TheConsoleFrontEndTellsItsVersion)
{
    const ProgramResult result = RunProgram(PAIRWICK_CLI_PATH, {"--version"});
    EXPECT_EQ(result.nExit, 0);
    // The literals join at compile time, so PAIRWICK_VERSION must itself be a string literal.
    EXPECT_EQ(result.strOut, "pairwick-cli " PAIRWICK_VERSION "\n");
    EXPECT_EQ(result.strErr, "");
}

#ifdef PAIRWICK_APP_PATH
// With no display to connect to, making the application object would end
// the process; --help and --version must not need one.
TEST(VersionTest, TheWindowProgramAnswersHelpAndVersionWithoutADisplay)
{
    ProgramOptions noDisplay;
    // Removed in the child after the fork, so the test's own environment keeps them.
    noDisplay.unsetVariables = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};

    const ProgramResult version = RunProgram(PAIRWICK_APP_PATH, {"--version"}, noDisplay);
    EXPECT_EQ(version.nExit, 0) << version.strErr;
    EXPECT_EQ(version.strOut, "pairwick " PAIRWICK_VERSION "\n");

    for (const char* pszHelp : {"--help", "-h"}) {
        const ProgramResult help = RunProgram(PAIRWICK_APP_PATH, {pszHelp}, noDisplay);
        EXPECT_EQ(help.nExit, 0) << help.strErr;
        // Compares the first line alone; the help text below it may change freely.
        EXPECT_TRUE(help.strOut.starts_with("Usage: pairwick [-h|--help] [--version] [FOLDER [FOLDER2]]\n")) << help.strOut;
        EXPECT_EQ(help.strErr, "");
    }
}
#endif

} // namespace
