#pragma once

#include "CString.h"
#include "FileId.h"

// Descriptors of folders, for working relative to a folder instead of
// through full paths: the system then looks up one name at a time, and no
// path is ever too long. These descriptors name a folder without reading
// it (O_PATH), so a folder the user may pass through but not list still
// gives access to its files, as a full path would.

// Opens the folder strPath names, following links, whatever the length of
// the path. -1 on failure, with the reason in nError.
int OpenFolderPath(const CString& strPath, int& nError);

// Opens the folder pszName inside the folder nParentFd. A link is not
// followed: a link met inside the tree is never a way out of it. A link or
// anything but a folder where the folder was fails with
// kErrorChangedSinceListed.
int OpenChildFolder(int nParentFd, const char* pszName, int& nError);

// Opens the folder at pszRelativePath ("a/b/c") below nDirFd in one call,
// following no link and never leaving nDirFd. -1 with nError when it cannot
// (kErrorChangedSinceListed for a link or a non-folder on the way);
// ENOSYS when the system cannot do it in one call (open it a name at a time).
int OpenFolderBelow(int nDirFd, const char* pszRelativePath, int& nError);

void CloseDescriptor(int nFd);

// Identity of what the descriptor names; false when it cannot be read.
bool GetDescriptorId(int nFd, FileId& id);
