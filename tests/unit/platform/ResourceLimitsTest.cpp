#include "ResourceLimits.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

// Sets the soft limit on open files for a scope.
class CScopedFileLimit
{
public:
    explicit CScopedFileLimit(rlim_t nSoft)
    {
        getrlimit(RLIMIT_NOFILE, &m_saved);
        const rlimit limit{nSoft, m_saved.rlim_max};
        m_bSet = setrlimit(RLIMIT_NOFILE, &limit) == 0;
    }
    ~CScopedFileLimit() { setrlimit(RLIMIT_NOFILE, &m_saved); }
    bool IsSet() const { return m_bSet; }

private:
    rlimit m_saved{};
    bool m_bSet = false;
};

// Descriptors a process inherited or opened for other things are not free:
// the budget shrinks with them, and once only a few are left, it says the
// minimum can no longer be had.
TEST(ResourceLimitsTest, DescriptorsAlreadyOpenAreNotCountedAsFree)
{
    CScopedFileLimit limit(1024);
    if (!limit.IsSet())
        GTEST_SKIP() << "the hard limit on open files is below 1024";
    const int nOpenBefore = CountOpenDescriptors();
    const int nBudgetBefore = GetOpenFileBudget();
    EXPECT_TRUE(CanOpenMinimumFiles());

    std::vector<int> held;
    for (int i = 0; i < 600; ++i)
        held.push_back(open("/dev/null", O_RDONLY | O_CLOEXEC));
    EXPECT_EQ(CountOpenDescriptors(), nOpenBefore + 600);
    const int nFree = 1024 - nOpenBefore - 600;
    EXPECT_LE(GetOpenFileBudget(), nFree / 2);
    EXPECT_LT(GetOpenFileBudget(), nBudgetBefore);

    {
        CScopedFileLimit nearlyFull(static_cast<rlim_t>(CountOpenDescriptors() + 1));
        EXPECT_FALSE(CanOpenMinimumFiles());
        EXPECT_EQ(GetOpenFileBudget(), kMinimumOpenFiles);
    }
    {
        CScopedFileLimit justEnough(static_cast<rlim_t>(CountOpenDescriptors() + kMinimumOpenFiles));
        EXPECT_TRUE(CanOpenMinimumFiles());
    }
    for (int nFd : held)
        close(nFd);
}

} // namespace
