// The listing source numbers a walk's folders as they are handed to it; the
// walk numbers them in its own table. Whoever lists a folder (the walk's
// thread or the lister ahead of it), the entries it gives must be those of
// the folder the walk means, or none at all.

#include "CFolderTable.h"
#include "CListingSource.h"
#include "CTempTree.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>

namespace {

class ListingSourceTest : public testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        for (const char* pszFolder : {"a", "b", "c"}) {
            m_tree.MakeFolder(pszFolder);
            m_tree.WriteFile(std::string(pszFolder) + "/in-" + pszFolder, "x");
        }
    }

    // Lists the folder the source starts as nFolder; the walk means the
    // folder found in nParent under pszName.
    std::set<std::string> List(CListingSource& source, uint32_t nFolder, uint32_t nParent, const char* pszName)
    {
        std::set<std::string> names;
        const std::optional<ListingStart> start = source.Start(nFolder, nParent, pszName);
        EXPECT_TRUE(start && start->bStarted);
        for (ListedEntry entry; source.Next(entry);) {
            if (!entry.bDots && !entry.name.empty())
                names.insert(std::string(entry.name));
            if (entry.bLast)
                break;
        }
        return names;
    }

    CTempTree m_tree;
    CFolderTable m_folders{m_tree.Root()};
};

TEST_P(ListingSourceTest, AFolderIsListedOnlyUnderTheNumberBothSidesGaveIt)
{
    CDeviceTable devices;
    CListingSource source(m_tree.Root(), true, GetParam(), devices, [] { return true; });
    const char* pszA = m_folders.StoreName("a");
    const char* pszB = m_folders.StoreName("b");
    const char* pszC = m_folders.StoreName("c");
    EXPECT_EQ(List(source, 0, 0, m_folders.NameOf(CFolderTable::kRoot)), (std::set<std::string>{"a", "b", "c"}));
    // The source is told of a and c only, as if a filter on its side had
    // left b out while the walk kept it: folder 2 is c to the source and b
    // to the walk.
    source.AddFolder(0, pszA);
    source.AddFolder(0, pszC);
    EXPECT_EQ(List(source, 1, 0, pszA), std::set<std::string>{"in-a"});
    EXPECT_THROW(List(source, 2, 0, pszB), std::logic_error);
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutLookAhead, ListingSourceTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "LookingAhead" : "WalkAlone";
                         });

} // namespace
