// One application object for all window tests of this process, made by the
// program's own start-up code (so the toolkit speaks Japanese here too), on
// the offscreen platform, with a runtime folder of the process's own: the
// cancel event and the instance registry live there, so tests running side
// by side never stop each other's runs or see each other's windows.

#include "CPairwickApp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    std::string runtimeFolder = (std::filesystem::temp_directory_path() / "pairwick-windows-XXXXXX").string();
    if (!mkdtemp(runtimeFolder.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    setenv("XDG_RUNTIME_DIR", runtimeFolder.c_str(), 1);
    // Files the tests move to the trash go to a trash of their own.
    setenv("XDG_DATA_HOME", (runtimeFolder + "/data").c_str(), 1);

    int nResult = 0;
    {
        CPairwickApp app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        nResult = RUN_ALL_TESTS();
    }
    std::error_code ignored;
    std::filesystem::remove_all(runtimeFolder, ignored);
    return nResult;
}
