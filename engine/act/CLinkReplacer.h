#pragma once

#include "CEntryList.h"
#include "CFolderTable.h"
#include "CListedMember.h"
#include "CString.h"
#include "FileEntry.h"
#include "FileEquality.h"

#include <functional>
#include <vector>

// What became of one chosen copy.
enum class LinkOutcome {
    Replaced,        // its name now names the member that stays
    AlreadyLinked,   // it already was a name of the member that stays: left alone
    Changed,         // no longer the file the run listed: gone, replaced, resized
    DiffersFromKept, // its bytes no longer equal the member that stays
    KeptChanged,     // the member that stays is no longer what the run listed
    OtherMount,      // a link cannot reach across mounts
    OtherOwner,      // owner or group differ from the member that stays
    OtherMode,       // permission bits differ from the member that stays
    NoHardLinks,     // its file system has no hard links
    Failed,          // the system refused: nError says why
};

struct LinkedFile
{
    int nPosition = -1; // its position in the group when the replacing began
    FileEntry entry;
    CString strPath;    // its full path, as the run knew it
    LinkOutcome outcome = LinkOutcome::Failed;
    int nError = 0;     // the system's reason, where there is one
};

// Replaces chosen members of a duplicate group by hard links to the member
// that stays (the first one not chosen), so every name keeps its bytes and
// the bytes are stored once. Right before each, both files must still be
// the files the run listed and hold the same bytes, lie on one mount, and
// have one owner, group and mode: a link makes them one file, which must
// not change who may read or write either name. A copy that fails any of
// this is left exactly as it is, with the reason.
class CLinkReplacer
{
public:
    // Told of each file once it is done with; false stops before the next.
    using AfterEach = std::function<bool(const LinkedFile&)>;

    // One result for each chosen member it came to, in group order. The
    // group is left as it is: whoever holds it takes the replaced members
    // out (positions in nPosition). Nothing is done when the choice takes
    // every member or none.
    std::vector<LinkedFile> ReplaceEach(const CEntryList<FileEntry>& group, const CFolderTable& folders,
                                        std::vector<int> selected, const AfterEach& afterEach = {});

private:
    void ReplaceOne(LinkedFile& result, CListedMember& kept, const FileEntry& keptEntry, const CFolderTable& folders);

    // The same test of equal contents the run grouped the files by, made
    // again on the files as they are now.
    CFileEquality m_equality;
};

// Whether the member leaves its group after the replacing: two names of one
// file are not duplicates, and a file that changed is no longer known to be
// a copy.
bool LeavesGroupAfterLinking(LinkOutcome outcome);
