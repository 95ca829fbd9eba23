#pragma once

#include "CEntryList.h"
#include "CFolderTable.h"
#include "CListedMember.h"
#include "CString.h"
#include "FileEntry.h"
#include "FileEquality.h"

#include <functional>
#include <vector>

class CFreedesktopTrash;

// Why a choice of members is refused before any file is looked at.
enum class TrashRefusal {
    None,
    NothingSelected,
    EveryMember, // a group keeps at least one member
    NoCopies,    // a list of files without copies: there is nothing to keep
};

// What became of one chosen member.
enum class TrashOutcome {
    Moved,           // in the trash
    Changed,         // no longer the file the run listed: gone, replaced, resized, a link now
    DiffersFromKept, // its bytes no longer equal the member that stays
    SameAsKept,      // its name now leads to the very file that stays
    KeptChanged,     // the member that stays is no longer what the run listed
    Failed,          // could not be read or moved: nError says why
};

struct TrashedFile
{
    int nPosition = -1;     // its position in the group when the move began
    FileEntry entry;
    CString strPath;        // its full path, as the run knew it
    TrashOutcome outcome = TrashOutcome::Failed;
    int nError = 0;         // the system's reason, where there is one
    CString strTrashFolder; // the trash it went to, or the one that failed
};

// Moves chosen members of a duplicate group to the trash, never losing the
// group's content: one member always stays, and right before its move each
// chosen file must still be the file the run listed (identity and size)
// and still hold, byte for byte, what the first member that stays holds.
// A file that fails any of this is left where it is.
class CTrashMover
{
public:
    explicit CTrashMover(CFreedesktopTrash& trash) : m_trash(trash) {}

    static TrashRefusal Check(int nMembers, const std::vector<int>& selected, bool bHasCopies);
    // The position of the member that stays and that chosen files are
    // compared with: the first one not chosen (-1 when there is none).
    static int FirstKept(int nMembers, const std::vector<int>& selected);
    // Sorts the choice, drops repeats and positions outside the group, and
    // says whether what is left may be acted on (Check).
    static bool TakeUpChoice(int nMembers, std::vector<int>& selected);

    // Moves the members at the selected positions of the group, taking the
    // moved ones out of it. One result for each selected member, in group
    // order. Nothing is touched when Check refuses the selection.
    std::vector<TrashedFile> Move(CEntryList<FileEntry>& group, const CFolderTable& folders, std::vector<int> selected,
                                  bool bHasCopies = true);

    // Told of each file once it is done with; false stops before the next.
    using AfterEach = std::function<bool(const TrashedFile&)>;

    // The same checks and moves, leaving the group as it is: whoever holds
    // the group takes the moved members out (positions in nPosition). Stops
    // between two files when afterEach says so; the results then end with
    // the last file done.
    std::vector<TrashedFile> MoveEach(const CEntryList<FileEntry>& group, const CFolderTable& folders,
                                      std::vector<int> selected, const AfterEach& afterEach = {});

    // Takes the members that were moved out of the group.
    static void TakeOutMoved(CEntryList<FileEntry>& group, const std::vector<TrashedFile>& results);

private:
    // Checks one chosen file against the member that stays, and moves it.
    void MoveOne(TrashedFile& result, CListedMember& kept, const CFolderTable& folders);

    CFreedesktopTrash& m_trash;
    // The same test of equal contents the run grouped the files by, made
    // again on the files as they are now.
    CFileEquality m_equality;
};
