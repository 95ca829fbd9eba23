#pragma once

#include "CEntryList.h"
#include "CFolderTable.h"
#include "FileEntry.h"

#include <vector>

class CFreedesktopTrash;
class IUserDialogs;
class QString;
class QWidget;
struct TrashedFile;

// Why a chosen file was not moved, for the message after a move; strKept
// names the member it was compared with.
QString NotMovedReason(const TrashedFile& file, const QString& strKept);

// The group window's "move to the trash" command around the mover: the
// refusals, the confirmation naming the first files, the move, and one
// message at the end naming every chosen file left where it was, with why.
class CTrashCommand
{
public:
    CTrashCommand(IUserDialogs& dialogs, CFreedesktopTrash& trash) : m_dialogs(dialogs), m_trash(trash) {}

    // Moves the members at the selected positions; a chosen file that
    // changed or no longer holds the same bytes stays on disk but leaves the
    // group. Returns how many members left the group.
    int Run(QWidget* pOwner, CEntryList<FileEntry>& group, const CFolderTable& folders, const std::vector<int>& selected,
            bool bHasCopies);

private:
    IUserDialogs& m_dialogs;
    CFreedesktopTrash& m_trash;
};
