#include "CFileFind.h"
#include "CPassThroughMount.h"
#include "CRecordingHost.h"
#include "CTempTree.h"
#include "FolderWalk.h"
#include "ResourceExhausted.h"
#include "ResourceLimits.h"
#include "SystemCalls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <functional>
#include <new>
#include <memory>
#include <map>
#include <set>
#include <sys/stat.h>
#include <thread>

namespace {

constexpr uint64_t kBeyond4GiB = 5ull * 1024 * 1024 * 1024 + 3;

struct Record
{
    std::string strName;
    std::string strSubPath;
    uint64_t nSize = 0;
    int32_t nState = 0;
    friend bool operator==(const Record&, const Record&) = default;
};

void PrintTo(const Record& record, std::ostream* pOut)
{
    *pOut << '{' << record.strSubPath << " | " << record.strName << ", " << record.nSize << ", state "
          << record.nState << '}';
}

std::vector<Record> Records(const CFolderTable& folders, const CEntryList<FileEntry>& entries)
{
    std::vector<Record> records;
    for (int i = 0; i < entries.GetCount(); ++i) {
        const FileEntry& entry = *entries.GetAt(i);
        records.push_back({entry.pszName, folders.SubPathOf(entry.nFolder).str(), entry.nSize, entry.nState});
    }
    return records;
}

bool IsFolder(const CString& strPath)
{
    struct stat st;
    return stat(strPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsLink(const CString& strPath)
{
    struct stat st;
    return lstat(strPath.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

uint64_t SizeOf(const CString& strPath)
{
    struct stat st;
    return lstat(strPath.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
}

// What a walk must produce: every folder's entries in the order the folder
// lists them, folders in the order their records were made; links to
// folders listed as folders but never walked.
struct ExpectedWalk
{
    std::vector<Record> records;
    std::vector<ResultLine> lines;
};

ExpectedWalk ExpectBreadthFirst(const CString& strRoot, bool bIncludeSubfolders)
{
    ExpectedWalk expected;
    std::vector<std::string> folders = {""};
    for (size_t nFolder = 0; nFolder < folders.size(); ++nFolder) {
        const std::string strSub = folders[nFolder];
        const CString strFolder = strSub.empty() ? strRoot : CString::Formatted("%s/%s", strRoot.c_str(), strSub.c_str());
        for (const std::string& strName : ListFolder(strFolder)) {
            const CString strPath = CString::Formatted("%s/%s", strFolder.c_str(), strName.c_str());
            const std::string strRelative = strSub.empty() ? strName : strSub + "/" + strName;
            if (IsFolder(strPath)) {
                const bool bLink = IsLink(strPath);
                expected.records.push_back({strName, strSub, 0, bIncludeSubfolders || bLink ? 2 : 1});
                expected.lines.push_back({CString::Formatted("<%s> directory", strName.c_str()), 0});
                if (bIncludeSubfolders && !bLink)
                    folders.push_back(strRelative);
            } else {
                const uint64_t nSize = SizeOf(strPath);
                expected.records.push_back({strName, strSub, nSize, 0});
                expected.lines.push_back({CString::Formatted("%s : %llu バイト", strName.c_str(),
                                                             static_cast<unsigned long long>(nSize)),
                                          static_cast<uint32_t>(expected.records.size())});
            }
        }
    }
    return expected;
}

// What every device is taken as, for one test: a round trip means
// entries examined many at once and several listers.
class CExaminationScope
{
public:
    explicit CExaminationScope(std::optional<DeviceKind> kind) { CDeviceTable::TakeEveryDeviceAs(kind); }
    ~CExaminationScope() { CDeviceTable::TakeEveryDeviceAs(std::nullopt); }
    CExaminationScope(const CExaminationScope&) = delete;
    CExaminationScope& operator=(const CExaminationScope&) = delete;
};

// Every walk test runs with one thread, with a second one, and with
// several listers (as on a file system where each request is a round
// trip: a local tree examined as such a file system's is).
enum class Listing { OneThread, TwoThreads, SeveralListers };

class FolderWalkTest : public testing::TestWithParam<Listing>
{
protected:
    void SetUp() override { m_event.Reset(); }

    bool SecondThread() const { return GetParam() != Listing::OneThread; }

    bool Walk(const CString& strRoot, bool bIncludeSubfolders)
    {
        m_pFolders = std::make_unique<CFolderTable>(strRoot);
        return WalkFolder(m_host, m_cancel, *m_pFolders, bIncludeSubfolders, m_entries, m_skipped, SecondThread());
    }

    CExaminationScope m_examination{GetParam() == Listing::SeveralListers ? std::optional(DeviceKind::RoundTrip)
                                                                          : std::nullopt};

    std::vector<Record> Records() const { return ::Records(*m_pFolders, m_entries); }

    CTempTree m_tree;
    CRecordingHost m_host;
    CNamedEvent m_event{kCancelEventName};
    CCancelSignal m_cancel{m_event};
    std::unique_ptr<CFolderTable> m_pFolders;
    CEntryList<FileEntry> m_entries;
    CSkippedEntries m_skipped;
};

TEST_P(FolderWalkTest, WithoutSubfoldersListsTheRootOnly)
{
    m_tree.WriteFile("file", "abc");
    m_tree.WriteFile("empty", "");
    m_tree.MakeSparseFile("big", kBeyond4GiB);
    m_tree.WriteFile("sub/inner", "never listed");
    m_tree.MakeSymlink("sub", "link-to-sub");
    m_tree.MakeSymlink("file", "link-to-file");
    m_tree.MakeSymlink("nowhere", "dangling");

    ASSERT_TRUE(Walk(m_tree.Root(), false));
    const ExpectedWalk expected = ExpectBreadthFirst(m_tree.Root(), false);
    ASSERT_EQ(expected.records.size(), 7u);
    EXPECT_EQ(m_host.m_lines, expected.lines);
    EXPECT_EQ(Records(), expected.records);
    const auto bigLine = std::find_if(m_host.m_lines.begin(), m_host.m_lines.end(),
                                      [](const ResultLine& line) { return line.strText.str().starts_with("big "); });
    ASSERT_NE(bigLine, m_host.m_lines.end());
    EXPECT_EQ(bigLine->strText.str(), "big : 5368709123 バイト");

    // Folders, links to files, dangling links and empty files all go.
    RemoveZeroSizeEntries(m_entries);
    std::vector<Record> kept;
    std::copy_if(expected.records.begin(), expected.records.end(), std::back_inserter(kept),
                 [](const Record& r) { return r.nSize != 0; });
    EXPECT_EQ(Records(), kept);
    EXPECT_EQ(kept.size(), 2u);
}

TEST_P(FolderWalkTest, WithSubfoldersWalksBreadthFirstInTheOrderFoldersWereFound)
{
    m_tree.WriteFile("f0", "1");
    m_tree.WriteFile("a/f1", "22");
    m_tree.WriteFile("a/b/f2", "333");
    m_tree.WriteFile("c/f3", "4444");
    m_tree.MakeFolder("c/empty-folder");

    ASSERT_TRUE(Walk(m_tree.Root(), true));
    const ExpectedWalk expected = ExpectBreadthFirst(m_tree.Root(), true);
    EXPECT_EQ(m_host.m_lines, expected.lines);
    const std::vector<Record> records = Records();
    EXPECT_EQ(records, expected.records);

    const auto find = [&](const std::string& strName) {
        return std::find_if(records.begin(), records.end(), [&](const Record& r) { return r.strName == strName; });
    };
    ASSERT_NE(find("f2"), records.end());
    EXPECT_EQ(find("f2")->strSubPath, "a/b");
    EXPECT_EQ(find("b")->strSubPath, "a");
    EXPECT_LT(find("a"), find("b"));
    EXPECT_LT(find("c"), find("f2")) << "every subfolder of the root comes before their own subfolders";
}

// What a link to a folder points to may lie outside the tree (another
// user's link to /etc, a link to /): it is listed, never walked. What lies
// inside is walked through its own path anyway.
TEST_P(FolderWalkTest, ALinkToAFolderIsListedButNotWalked)
{
    m_tree.WriteFile("real/x", "data");
    m_tree.MakeSymlink("real", "alias");
    m_tree.MakeSymlink(".", "loop");
    m_tree.MakeSymlink("..", "real/up");
    m_tree.MakeSymlink("/", "real/top");

    ASSERT_TRUE(Walk(m_tree.Root(), true));
    const std::vector<Record> records = Records();
    std::map<std::string, int> folderRecords;
    int nFileRecords = 0;
    for (const Record& r : records) {
        if (r.nState == FileEntry::File) {
            ++nFileRecords;
            EXPECT_EQ(r.strName, "x");
            EXPECT_EQ(r.strSubPath, "real");
        } else {
            EXPECT_EQ(r.nState, FileEntry::FolderWalked);
            ++folderRecords[r.strName];
        }
    }
    EXPECT_EQ(nFileRecords, 1);
    EXPECT_EQ(folderRecords, (std::map<std::string, int>{{"real", 1}, {"alias", 1}, {"loop", 1}, {"up", 1}, {"top", 1}}));
    EXPECT_EQ(m_host.m_lines.size(), records.size());
    EXPECT_TRUE(m_skipped.IsEmpty());
}

// The folder the user names may itself be a link, and is walked.
TEST_P(FolderWalkTest, ARootThatIsALinkIsWalked)
{
    m_tree.WriteFile("real/sub/x", "data");
    m_tree.MakeSymlink("real", "alias");
    ASSERT_TRUE(Walk(m_tree.Path("alias"), true));
    EXPECT_EQ(Records(), (std::vector<Record>{{"sub", "", 0, 2}, {"x", "sub", 4, 0}}));
}

// A pending folder whose listing cannot start still costs one record: a
// nameless file of size 0, which the filter drops. The folder is reported.
TEST_P(FolderWalkTest, AFolderThatCannotBeListedLeavesOneNamelessRecordAndIsReported)
{
    struct Case
    {
        const char* pszName;
        bool bRemoveWhenFound;
        int nRefusal;   // what opening it fails with, or 0
        int nReported;  // what the report says
    };
    const Case cases[] = {
        {"removed after it was found", true, 0, ENOENT},
        {"access refused", false, EACCES, EACCES},
        {"device error", false, EIO, EIO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        CTempTree tree;
        tree.MakeFolder("sub");
        CRecordingHost host;
        const CString strFolderLine("<sub> directory");
        host.m_onAddResultLine = [&](const ResultLine& line) {
            if (c.bRemoveWhenFound && line.strText == strFolderLine)
                tree.Remove("sub");
        };
        sys::CFaultScope faults([&](sys::Call call, const char* pszName) {
            return call == sys::Call::Open && std::string_view(pszName) == "sub" ? c.nRefusal : 0;
        });
        CFolderTable folders(tree.Root());
        CEntryList<FileEntry> entries;
        CSkippedEntries skipped;
        ASSERT_TRUE(WalkFolder(host, m_cancel, folders, true, entries, skipped, SecondThread()));
        EXPECT_EQ(host.m_lines, (std::vector<ResultLine>{{strFolderLine, 0}, {" : 0 バイト", 2}}));
        EXPECT_EQ(::Records(folders, entries), (std::vector<Record>{{"sub", "", 0, 2}, {"", "sub", 0, 0}}));
        ASSERT_EQ(skipped.GetCount(), 1u);
        EXPECT_EQ(skipped.First()[0].strPath, tree.Path("sub"));
        EXPECT_EQ(skipped.First()[0].nError, c.nReported);
        RemoveZeroSizeEntries(entries);
        EXPECT_EQ(entries.GetCount(), 0);
    }
}

// A listing that fails part-way keeps what it listed and says it stopped;
// an entry that cannot be examined is shown with size 0 and reported.
TEST_P(FolderWalkTest, ListingAndExaminingErrorsAreReported)
{
    m_tree.WriteFile("a", "1");
    m_tree.WriteFile("b", "22");
    {
        int nReads = 0;
        sys::CFaultScope faults([&](sys::Call call, const char*) {
            return call == sys::Call::List && ++nReads == 3 ? EIO : 0;
        });
        ASSERT_TRUE(Walk(m_tree.Root(), true));
    }
    ASSERT_EQ(m_skipped.GetCount(), 1u);
    EXPECT_EQ(m_skipped.First()[0].strPath, m_tree.Root());
    EXPECT_EQ(m_skipped.First()[0].nError, EIO);

    m_skipped.Clear();
    m_entries.RemoveAll();
    m_host = CRecordingHost();
    {
        sys::CFaultScope faults([&](sys::Call call, const char* pszName) {
            return call == sys::Call::Stat && std::string_view(pszName) == "b" ? EACCES : 0;
        });
        ASSERT_TRUE(Walk(m_tree.Root(), true));
    }
    ASSERT_EQ(m_skipped.GetCount(), 1u);
    EXPECT_EQ(m_skipped.First()[0].strPath, m_tree.Path("b"));
    EXPECT_EQ(m_skipped.First()[0].nError, EACCES);
    EXPECT_EQ(std::count(m_host.m_lines.begin(), m_host.m_lines.end(), ResultLine{"b : 0 バイト", 2})
                  + std::count(m_host.m_lines.begin(), m_host.m_lines.end(), ResultLine{"b : 0 バイト", 1}),
              1);
}

// Names of 255 bytes of Japanese text, folders nested far past PATH_MAX:
// walked like any other tree.
TEST_P(FolderWalkTest, NoLengthLimitOnNamesOrPaths)
{
    std::string strLongName;
    while (strLongName.size() + 3 <= 255)
        strLongName += "長";
    std::string strDeep;
    for (int i = 0; i < 45; ++i)
        strDeep += (i ? "/" : "") + strLongName;
    ASSERT_GT(strDeep.size(), 10000u);
    m_tree.MakeFolder(strDeep);
    std::string strOtherName;
    while (strOtherName.size() + 3 <= 255)
        strOtherName += "短";
    m_tree.WriteFile(strDeep + "/" + strLongName, "deep");
    m_tree.WriteFile(strOtherName, "top");

    ASSERT_TRUE(Walk(m_tree.Root(), true));
    EXPECT_TRUE(m_skipped.IsEmpty());
    const std::vector<Record> records = Records();
    EXPECT_EQ(std::count(records.begin(), records.end(), Record{strLongName, strDeep, 4, 0}), 1);
    EXPECT_EQ(std::count(records.begin(), records.end(), Record{strOtherName, "", 3, 0}), 1);
    EXPECT_EQ(m_pFolders->FullPathOf(*m_entries.GetAt(m_entries.GetCount() - 1)),
              CString(m_tree.Root().str() + "/" + strDeep + "/" + strLongName));
}


// A tree wide and deep enough that listings run ahead across many folders
// and past the bounds of what may wait to be recorded: a few hundred
// folders, most small, some with thousands of entries; files that cannot
// be examined and a folder that cannot be opened, here and there.
void MakeWideTree(CTempTree& tree, int nBigFolderEntries)
{
    for (int nTop = 0; nTop < 12; ++nTop) {
        const std::string strTop = "t" + std::to_string(nTop);
        for (int nMid = 0; nMid < 8; ++nMid) {
            const std::string strMid = strTop + "/m" + std::to_string(nMid);
            for (int nLeaf = 0; nLeaf < 3; ++nLeaf)
                tree.WriteFile(strMid + "/l" + std::to_string(nLeaf) + "/f", std::string(static_cast<size_t>(nLeaf + 1), 'x'));
            for (int nFile = 0; nFile < nMid * 3; ++nFile)
                tree.WriteFile(strMid + "/g" + std::to_string(nFile) + (nFile % 7 == 3 ? "-unseen" : ""),
                               std::string(static_cast<size_t>(nFile), 'y'));
        }
        tree.MakeSymlink(strTop + "/m0", strTop + "/link-to-m0");
    }
    tree.MakeFolder("t5/m3/closed/inner");
    for (const char* pszBig : {"t2/m1/big", "t9/big"})
        for (int nFile = 0; nFile < nBigFolderEntries; ++nFile)
            tree.WriteFile(std::string(pszBig) + "/b" + std::to_string(nFile), "");
}

// Files named "...-unseen" cannot be examined; the folder "closed" cannot be opened.
int RefuseSome(sys::Call call, const char* pszName)
{
    const std::string_view name(pszName);
    if (call == sys::Call::Stat && name.ends_with("-unseen"))
        return EACCES;
    if (call == sys::Call::Open && (name == "closed" || name.ends_with("/closed")))
        return EIO;
    return 0;
}

// Everything a walk leaves and shows.
struct WalkResult
{
    bool bFinished = false;
    std::vector<Record> records;
    std::vector<ResultLine> lines;
    std::vector<ShownMessage> messages;
    std::vector<std::pair<std::string, int>> skipped;
    std::vector<std::string> folders;
};

WalkResult WalkTree(const CString& strRoot, bool bSecondThread, CCancelSignal& cancel,
                    std::function<void(const ResultLine&)> onLine = nullptr)
{
    CRecordingHost host;
    host.m_onAddResultLine = std::move(onLine);
    CFolderTable folders(strRoot);
    CEntryList<FileEntry> entries;
    CSkippedEntries skipped;
    WalkResult result;
    skipped.SetListener([&](const SkippedEntry& entry) { result.skipped.emplace_back(entry.strPath.str(), entry.nError); });
    result.bFinished = WalkFolder(host, cancel, folders, true, entries, skipped, bSecondThread);
    result.records = Records(folders, entries);
    result.lines = host.m_lines;
    result.messages = host.m_messages;
    for (uint32_t nFolder = 0; nFolder < folders.GetCount(); ++nFolder)
        result.folders.push_back(folders.SubPathOf(nFolder).str());
    return result;
}

void ExpectSameWalk(const WalkResult& result, const WalkResult& expected)
{
    EXPECT_EQ(result.bFinished, expected.bFinished);
    EXPECT_EQ(result.records, expected.records);
    EXPECT_EQ(result.lines, expected.lines);
    EXPECT_EQ(result.messages, expected.messages);
    EXPECT_EQ(result.skipped, expected.skipped);
    EXPECT_EQ(result.folders, expected.folders);
}

// Whichever thread lists a folder, and however far ahead, the walk records,
// shows and reports the same, in the same order.
TEST(FolderWalkThreadsTest, TwoThreadsWalkAsOneDoes)
{
    CTempTree tree;
    MakeWideTree(tree, 9000);
    sys::CFaultScope faults(RefuseSome);
    CNamedEvent event(kCancelEventName);
    event.Reset();
    CCancelSignal cancel(event);
    const int nOpenBefore = CountOpenDescriptors();
    const WalkResult expected = WalkTree(tree.Root(), false, cancel);
    ASSERT_TRUE(expected.bFinished);
    ASSERT_GT(expected.folders.size(), 300u);
    ASSERT_EQ(expected.skipped.size(), 12u * 12 + 1) << "every file that cannot be examined, and the closed folder";
    for (int nRun = 0; nRun < 4; ++nRun) {
        SCOPED_TRACE(nRun);
        ExpectSameWalk(WalkTree(tree.Root(), true, cancel), expected);
    }
    EXPECT_EQ(CountOpenDescriptors(), nOpenBefore) << "every folder opened was closed";
}

// A chain of folders deeper than any look-ahead reaches, with empty
// folders along it.
void MakeDeepAndEmpty(CTempTree& tree)
{
    std::string strDeep = "deep";
    for (int nLevel = 0; nLevel < 40; ++nLevel) {
        strDeep += "/d" + std::to_string(nLevel);
        if (nLevel % 5 == 0)
            tree.MakeFolder(strDeep + "/empty");
    }
    tree.WriteFile(strDeep + "/bottom", "z");
}

// Where each request is a round trip, several listers list folders side by
// side, with or without a second core; the walk records, shows and reports
// what one thread listing one folder at a time does. Here on a local tree
// that is treated as such a file system, and on our FUSE mount.
void ExpectSeveralListersWalkAsOne(const CString& strRoot)
{
    sys::CFaultScope faults(RefuseSome);
    CNamedEvent event(kCancelEventName);
    event.Reset();
    CCancelSignal cancel(event);
    const int nOpenBefore = CountOpenDescriptors();
    WalkResult expected;
    {
        const CExaminationScope oneAtATime(DeviceKind::Local);
        expected = WalkTree(strRoot, false, cancel);
    }
    ASSERT_TRUE(expected.bFinished);
    ASSERT_EQ(expected.skipped.size(), 12u * 12 + 1) << "every file that cannot be examined, and the closed folder";
    ASSERT_NE(std::find(expected.folders.begin(), expected.folders.end(), "deep/d0/d1/d2/d3/d4/d5/empty"),
              expected.folders.end());
    const CExaminationScope manyAtOnce(DeviceKind::RoundTrip);
    for (const bool bSecondThread : {false, true}) {
        SCOPED_TRACE(bSecondThread ? "second core" : "one core");
        ExpectSameWalk(WalkTree(strRoot, bSecondThread, cancel), expected);
    }
    EXPECT_EQ(CountOpenDescriptors(), nOpenBefore) << "every folder opened was closed";
}

TEST(FolderWalkThreadsTest, SeveralListersWalkAsOneThreadDoes)
{
    CTempTree tree;
    MakeWideTree(tree, 3000);
    MakeDeepAndEmpty(tree);
    ExpectSeveralListersWalkAsOne(tree.Root());
}

TEST(FolderWalkThreadsTest, SeveralListersOnAFuseMountWalkAsOneThreadDoes)
{
    CTempTree tree;
    MakeWideTree(tree, 1000);
    MakeDeepAndEmpty(tree);
    CPassThroughMount::Options options;
    options.nLatencyUs = 200;
    const CPassThroughMount mount(tree.Root(), options);
    if (!mount.Failure().empty())
        GTEST_SKIP() << "cannot test on a FUSE mount: " << mount.Failure();
    ExpectSeveralListersWalkAsOne(mount.Path());
}

// A round-trip mount inside a local folder is listed by several listers,
// as when it is given itself, even on one core: the device of each folder
// decides, not the root's.
TEST(FolderWalkThreadsTest, AMountInsideALocalFolderGetsSeveralListers)
{
    CTempTree tree;
    MakeWideTree(tree, 100);
    CPassThroughMount::Options options;
    options.nLatencyUs = 200;
    const CPassThroughMount mount(tree.Root(), options);
    if (!mount.Failure().empty())
        GTEST_SKIP() << "cannot test on a FUSE mount: " << mount.Failure();
    // The mount point's folder: local, the mount and the helper's log in it.
    const CString strMount = mount.Path();
    const CString strOuter(strMount.view().substr(0, strMount.view().rfind('/')));
    std::set<std::thread::id> listing;
    sys::CFaultScope faults([&](sys::Call call, const char*) {
        if (call == sys::Call::List)
            listing.insert(std::this_thread::get_id());
        return 0;
    });
    CNamedEvent event(kCancelEventName);
    event.Reset();
    CCancelSignal cancel(event);
    const WalkResult result = WalkTree(strOuter, false, cancel);
    ASSERT_TRUE(result.bFinished);
    EXPECT_GT(result.records.size(), 12u * 8 * 3);
    EXPECT_GT(listing.size(), 1u) << "only the walk's own thread listed";
}

// A cancel stops the walk right after the line it was raised at, leaving
// what one thread leaves, and nothing open.
TEST_P(FolderWalkTest, ACancelStopsTheWalkAtTheLineItCameAt)
{
    MakeWideTree(m_tree, 600);
    const size_t nWholeWalk = WalkTree(m_tree.Root(), false, m_cancel).lines.size();
    const int nOpenBefore = CountOpenDescriptors();
    const auto cancelAt = [&](bool bSecondThread, size_t nAtLine) {
        size_t nLines = 0;
        return WalkTree(m_tree.Root(), bSecondThread, m_cancel, [&, nAtLine](const ResultLine&) {
            if (++nLines == nAtLine)
                m_event.Raise();
        });
    };
    for (const size_t nAtLine : {size_t{1}, size_t{150}, nWholeWalk / 2, nWholeWalk}) {
        SCOPED_TRACE(nAtLine);
        const WalkResult cancelled = cancelAt(SecondThread(), nAtLine);
        EXPECT_FALSE(cancelled.bFinished);
        EXPECT_FALSE(m_event.IsRaised()) << "the report clears the signal";
        EXPECT_EQ(cancelled.messages.size(), 1u);
        EXPECT_EQ(cancelled.lines.size(), nAtLine);
        EXPECT_EQ(cancelled.records.size(), nAtLine);
        ExpectSameWalk(cancelled, cancelAt(false, nAtLine));
        EXPECT_EQ(CountOpenDescriptors(), nOpenBefore);
    }
}

// A cancel raised while a folder is being listed, by whichever thread,
// stops the walk before its end with the lines shown so far.
TEST_P(FolderWalkTest, ACancelRaisedWhileAFolderIsListedStopsTheWalk)
{
    MakeWideTree(m_tree, 600);
    const WalkResult whole = WalkTree(m_tree.Root(), false, m_cancel);
    const int nOpenBefore = CountOpenDescriptors();
    // The console's signal: a flag any thread may set.
    std::atomic<bool> bRequested{false};
    CCancelSignal cancel(bRequested);
    sys::CFaultScope faults([&](sys::Call call, const char* pszName) {
        if (call == sys::Call::Stat && std::string_view(pszName) == "b300")
            bRequested = true;
        return 0;
    });
    const WalkResult cancelled = WalkTree(m_tree.Root(), SecondThread(), cancel);
    EXPECT_FALSE(cancelled.bFinished);
    EXPECT_EQ(cancelled.messages.size(), 1u);
    ASSERT_LT(cancelled.lines.size(), whole.lines.size());
    EXPECT_TRUE(std::equal(cancelled.lines.begin(), cancelled.lines.end(), whole.lines.begin()));
    EXPECT_EQ(CountOpenDescriptors(), nOpenBefore);
}

// A folder that cannot be opened for want of descriptors, even after the
// walk gave back those it kept, stops the walk: on the walk's own thread,
// whichever thread met it first. So does memory running out.
TEST_P(FolderWalkTest, RunningOutOfDescriptorsOrMemoryStopsTheWalk)
{
    for (int n = 0; n < 6; ++n)
        m_tree.WriteFile("a/s" + std::to_string(n) + "/f", "1");
    m_tree.WriteFile("a/s3/deep/x/f", "1");
    const int nOpenBefore = CountOpenDescriptors();
    for (const int nError : {EMFILE, ENFILE, ENOMEM}) {
        SCOPED_TRACE(nError);
        sys::CFaultScope faults([&](sys::Call call, const char* pszName) {
            const std::string_view name(pszName);
            if (call != sys::Call::Open || (name != "x" && !name.ends_with("/x")))
                return 0;
            if (nError == ENOMEM)
                throw std::bad_alloc();
            return nError;
        });
        m_entries.RemoveAll();
        try {
            Walk(m_tree.Root(), true);
            ADD_FAILURE() << "the walk went on";
        } catch (const CResourceExhausted& error) {
            EXPECT_EQ(error.GetError(), nError);
        } catch (const std::bad_alloc&) {
            EXPECT_EQ(nError, ENOMEM);
        }
        EXPECT_EQ(CountOpenDescriptors(), nOpenBefore);
    }

    // The system short of memory while listing or examining: not the
    // folder's fault nor the file's, so nothing is reported as skipped.
    for (const sys::Call failing : {sys::Call::List, sys::Call::Stat}) {
        SCOPED_TRACE(static_cast<int>(failing));
        sys::CFaultScope faults([&](sys::Call call, const char*) { return call == failing ? ENOMEM : 0; });
        m_entries.RemoveAll();
        m_skipped.Clear();
        try {
            Walk(m_tree.Root(), true);
            ADD_FAILURE() << "the walk went on";
        } catch (const CResourceExhausted& error) {
            EXPECT_EQ(error.GetError(), ENOMEM);
        }
        EXPECT_TRUE(m_skipped.IsEmpty());
        EXPECT_EQ(CountOpenDescriptors(), nOpenBefore);
    }
}

const char* NameOf(Listing listing)
{
    switch (listing) {
    case Listing::OneThread: return "OneThread";
    case Listing::TwoThreads: return "TwoThreads";
    case Listing::SeveralListers: return "SeveralListers";
    }
    return "";
}

INSTANTIATE_TEST_SUITE_P(Threads, FolderWalkTest,
                         testing::Values(Listing::OneThread, Listing::TwoThreads, Listing::SeveralListers),
                         [](const testing::TestParamInfo<Listing>& info) { return NameOf(info.param); });

} // namespace
