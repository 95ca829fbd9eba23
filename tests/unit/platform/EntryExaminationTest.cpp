#include "CFileFind.h"
#include "CTempTree.h"
#include "SystemCalls.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Everything a listing says of each entry, in the order it says it, and
// why it stopped.
std::vector<std::string> Listing(const CString& strFolder, bool bManyAtOnce)
{
    std::vector<std::string> lines;
    CFileFind finder;
    finder.ExamineManyAtOnceWhere([bManyAtOnce](dev_t, int) { return bManyAtOnce; });
    if (!finder.FindAllIn(strFolder))
        return {"not started: " + std::to_string(finder.GetError())};
    bool bMore = true;
    while (bMore) {
        bMore = finder.FindNextFile();
        const FileId& id = finder.GetFileId();
        std::ostringstream line;
        line << finder.GetFileName().str() << " dots " << finder.IsDots() << " dir " << finder.IsDirectory() << " link "
             << finder.IsLink() << " length " << finder.GetLength() << " id " << id.dev << ':' << id.ino << " error "
             << finder.GetMatchError();
        lines.push_back(line.str());
    }
    lines.push_back("end: " + std::to_string(finder.GetError()));
    return lines;
}

// A folder with every kind of entry, spread over several runs of entries
// examined together, and two that cannot be examined: one removed between
// its listing and its examination, one the system refuses.
struct OddTree
{
    OddTree()
    {
        for (int i = 0; i < 75; ++i)
            tree.WriteFile("dir/f" + std::to_string(i), std::string(static_cast<size_t>(i), 'x'));
        tree.MakeFolder("dir/sub");
        tree.MakeSymlink("sub", "dir/link-to-folder");
        tree.MakeSymlink("f3", "dir/link-to-file");
        tree.MakeSymlink("nowhere", "dir/dangling");
        tree.MakeFifo("dir/fifo");
        tree.MakeHardLink("dir/f7", "dir/hard-link");
        tree.MakeSparseFile("dir/big", 5ull * 1024 * 1024 * 1024 + 3);
        tree.WriteFile("dir/refused", "abc");
    }

    // Faults of the examination itself, beside whatever else fails.
    sys::FaultHook Hook(std::function<int(sys::Call, const char*)> other = {})
    {
        tree.WriteFile("dir/vanishes", "abc");
        return [this, other](sys::Call call, const char* pszName) {
            if (call == sys::Call::Stat && std::strcmp(pszName, "vanishes") == 0)
                tree.Remove("dir/vanishes");
            if (call == sys::Call::Stat && std::strcmp(pszName, "refused") == 0)
                return EACCES;
            return other ? other(call, pszName) : 0;
        };
    }

    CTempTree tree;
};

int Refuse(sys::Call call, const char* pszName, sys::Call refused, const char* pszRefused, int nError)
{
    return call == refused && (!pszRefused || std::strcmp(pszName, pszRefused) == 0) ? nError : 0;
}

TEST(EntryExaminationTest, ManyAtOnceListsWhatOneAtATimeLists)
{
    using sys::Call;
    using namespace std::placeholders;
    // The ring may fail anywhere: what it leaves is examined one at a time.
    // An entry's own error through the ring is the error a plain
    // examination would have met.
    const struct
    {
        const char* pszWhat;
        std::function<int(Call, const char*)> ringFault;
        std::function<int(Call, const char*)> sameAsPlain;
    } cases[] = {
        {"no fault", {}, {}},
        {"ring refused", std::bind(Refuse, _1, _2, Call::RingSetUp, nullptr, EPERM), {}},
        {"submission refused", std::bind(Refuse, _1, _2, Call::RingSubmit, nullptr, EBUSY), {}},
        {"wait broken", std::bind(Refuse, _1, _2, Call::RingWait, nullptr, EBADF), {}},
        {"workers failed for one entry", std::bind(Refuse, _1, _2, Call::RingResult, "f40", ECANCELED), {}},
        {"a link's target failed", std::bind(Refuse, _1, _2, Call::RingResult, "link-to-folder", ECANCELED), {}},
        {"an entry's own error", std::bind(Refuse, _1, _2, Call::RingResult, "f50", EIO),
         std::bind(Refuse, _1, _2, Call::Stat, "f50", EIO)},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.pszWhat);
        OddTree odd;
        std::vector<std::string> expected;
        {
            const sys::CFaultScope faults(odd.Hook(test.sameAsPlain));
            expected = Listing(odd.tree.Path("dir"), false);
        }
        ASSERT_GT(expected.size(), 80u);
        const sys::CFaultScope faults(odd.Hook(test.ringFault));
        EXPECT_EQ(Listing(odd.tree.Path("dir"), true), expected);
    }
}

} // namespace
