/*
 * Exercises the list of records through its public calls and compares what is left with a sequence
 * worked out by hand or kept alongside. One helper fills a list from plain values and another
 * reads it back by position, so that a test checks whole sequences. The short tests cover order,
 * range checks, copying and reuse after emptying. The two long ones append thousands of records,
 * one beside a deque under seeded random steps, the other at chosen counts with and without
 * reserved room.
 */
#include "CEntryList.h"
#include "TestRecords.h"
#include "FileEntry.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <string_view>
#include <vector>

namespace {

std::vector<int> Contents(const CEntryList<int>& list)
{
    // GetAt is dereferenced without a null check, so the list must give a record for each position
    // below GetCount().
    std::vector<int> values;
    for (int i = 0; i < list.GetCount(); ++i)
        values.push_back(*list.GetAt(i));
    return values;
}

CEntryList<int> ListOf(std::initializer_list<int> values)
{
    CEntryList<int> list;
    // The address passed is that of the loop variable, which changes on each turn, so the list has
    // to copy the value during AddTail.
    for (int value : values)
        EXPECT_TRUE(list.AddTail(&value, sizeof value));
    return list;
}

TEST(CEntryListTest, RemovalsKeepTheOrderOfTheRest)
{
    struct Case
    {
        const char* pszName;
        // Each position counts in the list as the earlier removals left it: {3, 1} takes 3 out of
        // 0 1 2 3 4, then 1 out of 0 1 2 4. In the same way {0, 0} removes 0 and then 1.
        std::vector<int> removals;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"3 then 1 of five", {3, 1}, {0, 2, 4}},
        {"head", {0}, {1, 2, 3, 4}},
        {"last", {4}, {0, 1, 2, 3}},
        {"head twice", {0, 0}, {2, 3, 4}},
        {"all from the back", {4, 3, 2, 1, 0}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        CEntryList<int> list = ListOf({0, 1, 2, 3, 4});
        for (int nPos : c.removals)
            list.RemoveAt(nPos);
        EXPECT_EQ(Contents(list), c.expected);
        EXPECT_EQ(list.GetCount(), static_cast<int>(c.expected.size()));
    }
}

TEST(CEntryListTest, OutOfRangePositionsGiveNothing)
{
    CEntryList<int> empty;
    EXPECT_EQ(empty.GetAt(0), nullptr);
    // With nothing to remove, both calls must leave the count at 0 and not take it below.
    empty.RemoveHead();
    empty.RemoveAll();
    EXPECT_EQ(empty.GetCount(), 0);

    CEntryList<int> list = ListOf({7, 8});
    EXPECT_EQ(list.GetAt(list.GetCount()), nullptr);
    EXPECT_EQ(list.GetAt(-1), nullptr);
    list.RemoveHead();
    EXPECT_EQ(list.GetAt(1), nullptr) << "a removed head shortens the list";
}

TEST(CEntryListTest, ListsThatWentEmptyTakeNewRecords)
{
    CEntryList<int> list = ListOf({1});
    list.RemoveAt(0);
    EXPECT_EQ(list.GetCount(), 0);
    int nValue = 5;
    ASSERT_TRUE(list.AddTail(&nValue, sizeof nValue));
    EXPECT_EQ(Contents(list), std::vector<int>{5});

    list.RemoveAll();
    // Clearing a list that is already empty must not spoil the append that follows.
    list.RemoveAll();
    ASSERT_TRUE(list.AddTail(&nValue, sizeof nValue));
    EXPECT_EQ(Contents(list), std::vector<int>{5});

    // The predicate tells what stays, so one that is false for each record empties the list.
    list.RemoveUnless([](int, int) { return false; });
    EXPECT_EQ(list.GetCount(), 0);
    ASSERT_TRUE(list.AddTail(&nValue, sizeof nValue));
    EXPECT_EQ(Contents(list), std::vector<int>{5});
}

TEST(CEntryListTest, StoresCopiesOfWholeRecordsOnly)
{
    CFolderTable folders("/root");
    FileEntry entry = MakeRecord(folders, "sub/dir", "a.txt", 42);
    CEntryList<FileEntry> list;
    ASSERT_TRUE(list.AddTail(&entry, sizeof entry));
    // The source is overwritten after the append: a list that kept only its address would now give
    // b.txt and size 7.
    entry = MakeRecord(folders, "", "b.txt", 7, FileEntry::FolderPending);

    const FileEntry* pStored = list.GetAt(0);
    ASSERT_NE(pStored, nullptr);
    EXPECT_EQ(std::string_view(pStored->pszName), "a.txt");
    EXPECT_EQ(folders.SubPathOf(pStored->nFolder), CString("sub/dir"));
    EXPECT_EQ(folders.FullPathOf(*pStored), CString("/root/sub/dir/a.txt"));
    EXPECT_EQ(pStored->nSize, 42u);
    EXPECT_EQ(pStored->nState, FileEntry::File);

    // One byte short of a record or a null source is refused, and the count of 1 shows that
    // neither attempt added anything.
    EXPECT_FALSE(list.AddTail(&entry, sizeof entry - 1));
    EXPECT_FALSE(list.AddTail(nullptr, sizeof entry));
    EXPECT_EQ(list.GetCount(), 1);
}

TEST(CEntryListTest, OnlyAnEmptyListTakesReservedRoom)
{
    CEntryList<int> list = ListOf({1});
    EXPECT_FALSE(list.Reserve(10));
    EXPECT_EQ(Contents(list), std::vector<int>{1});
    list.RemoveHead();
    EXPECT_TRUE(list.Reserve(10));
    EXPECT_FALSE(list.Reserve(0));
}

TEST(CEntryListTest, RemoveUnlessKeepsTheOrderOfWhatStays)
{
    CEntryList<int> list = ListOf({0, 1, 2, 3, 4, 5, 6});
    // With the head gone, the predicate's positions must count from the new first record: value 1
    // is at position 0.
    list.RemoveHead();
    std::vector<int> seenPositions;
    // Positions are those before this call removes anything: value 3 goes from position 2, yet 4
    // is still reported at 3.
    list.RemoveUnless([&](int nPos, int nValue) {
        seenPositions.push_back(nPos);
        return nValue % 3 != 0;
    });
    EXPECT_EQ(Contents(list), (std::vector<int>{1, 2, 4, 5}));
    EXPECT_EQ(seenPositions, (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

// Tens of thousands of records cross every block boundary of the list; a
// random mix of appends and removals must leave what a plain deque holds.
TEST(CEntryListTest, AgreesWithAPlainListAcrossManyRecords)
{
    // Fixed seeds repeat the same steps on every run, so a failure can be replayed from the traced
    // seed.
    for (const unsigned nSeed : {1u, 2u, 3u}) {
        SCOPED_TRACE(nSeed);
        std::mt19937 rng(nSeed);
        CEntryList<int> list;
        std::deque<int> model;
        int nNext = 0;
        for (int nStep = 0; nStep < 60000; ++nStep) {
            const unsigned nDice = rng() % 100;
            // Values only rise, so a lost, doubled or swapped record shows in the contents. An
            // empty model forces an append, which leaves the removal branches at least one record
            // to work on.
            if (nDice < 70 || model.empty()) {
                ASSERT_TRUE(list.AddTail(nNext));
                model.push_back(nNext++);
            } else if (nDice < 90) {
                list.RemoveHead();
                model.pop_front();
            } else if (nDice < 99) {
                // Removals inside a long list shift the rest: keep them near its end.
                const int nPos = static_cast<int>(model.size()) - 1 - static_cast<int>(rng() % std::min<size_t>(model.size(), 8));
                // With 20 records nPos lies between 12 and 19, with 3 between 0 and 2, so it stays
                // inside the list.
                list.RemoveAt(nPos);
                model.erase(model.begin() + nPos);
            } else {
                const unsigned nModulus = 2 + rng() % 5;
                // The two predicates are opposites, since the list is told what to keep and
                // erase_if what to drop: with modulus 3 both lose 0, 3, 6 and so on.
                list.RemoveUnless([&](int, int nValue) { return nValue % static_cast<int>(nModulus) != 0; });
                std::erase_if(model, [&](int nValue) { return nValue % static_cast<int>(nModulus) == 0; });
            }
            ASSERT_EQ(list.GetCount(), static_cast<int>(model.size()));
        }
        EXPECT_EQ(Contents(list), std::vector<int>(model.begin(), model.end()));
    }
}

TEST(CEntryListTest, HoldsRecordsPastTheBlockBoundaries)
{
    struct Case
    {
        int nCount;
        int nReserved;  // room set aside before the first record, 0 for none
    };
    // {3, 3} fills the reserved room exactly, while {4, 3} and {20000, 19999} need one record more
    // than was reserved, and that append must succeed too.
    const Case cases[] = {{8189, 0}, {8190, 0}, {8191, 0}, {12286, 0}, {12287, 0}, {20000, 0},
                          {3, 3},    {4, 3},    {9000, 1000}, {20000, 19999}};
    for (const auto& [nCount, nReserved] : cases) {
        SCOPED_TRACE(testing::Message() << nCount << " records, " << nReserved << " reserved");
        CEntryList<int> list;
        if (nReserved > 0) {
            ASSERT_TRUE(list.Reserve(nReserved));
        }
        for (int i = 0; i < nCount; ++i)
            ASSERT_TRUE(list.AddTail(i));
        std::vector<int> expected(static_cast<size_t>(nCount));
        for (int i = 0; i < nCount; ++i)
            expected[static_cast<size_t>(i)] = i;
        EXPECT_EQ(Contents(list), expected);
        // The last record goes before the middle one, in both sequences. Even for 3 records
        // position 1 still exists after the first removal.
        list.RemoveAt(nCount - 1);
        list.RemoveAt(nCount / 2);
        expected.pop_back();
        expected.erase(expected.begin() + nCount / 2);
        EXPECT_EQ(Contents(list), expected);
        // Removing heads down to one record walks through the whole list; of 9000 records, the one
        // left is 8998.
        while (list.GetCount() > 1)
            list.RemoveHead();
        EXPECT_EQ(*list.GetAt(0), expected.back());
    }
}

} // namespace
