/*
 * Registers a global environment that sets XDG_RUNTIME_DIR before the first test and unsets it
 * after the last.
 */
#include "TestMain.h"

#include "CTempTree.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

class CPrivateRuntimeFolder : public testing::Environment
{
public:
    void SetUp() override
    {
        m_pFolder = std::make_unique<CTempTree>();
        setenv("XDG_RUNTIME_DIR", m_pFolder->Root().c_str(), 1);
    }

    void TearDown() override
    {
        // Unset first, so the variable never names a deleted folder; an earlier value is not
        // restored.
        unsetenv("XDG_RUNTIME_DIR");
        m_pFolder.reset();
    }

private:
    std::unique_ptr<CTempTree> m_pFolder;
};

} // namespace

int RunAllTestsWithPrivateRuntimeFolder(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // GoogleTest takes ownership and deletes it.
    testing::AddGlobalTestEnvironment(new CPrivateRuntimeFolder);
    return RUN_ALL_TESTS();
}
