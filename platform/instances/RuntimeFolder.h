#pragma once

#include "CString.h"

// The user's private folder for the named cancel event and the instance
// file, where no other user can plant, read or take a name:
// - XDG_RUNTIME_DIR, when it is a folder of ours that nobody else can enter;
// - otherwise "pairwick" under the user's cache folder ($XDG_CACHE_HOME, or
//   .cache in the home folder; the home from the user database when HOME is
//   unset), made 0700 if missing and used only when it is ours and closed.
// Never a fixed name in a folder that others can write to. An empty string
// when no such folder can be had.
CString GetPrivateRuntimeFolder();

// The same folder opened (O_PATH), checked on the descriptor itself so that
// nothing can be swapped in between the check and the use; -1 when there is
// none. The caller closes it.
int OpenPrivateRuntimeFolder();

// Opens the file pszName in that folder for reading and writing, made 0600
// if missing. Whatever else holds the name (a link, a file open to others,
// a pipe) was put there by this user's own programs and is taken away for a
// fresh file. -1 when no file can be had.
int OpenPrivateFile(int nFolderFd, const char* pszName);
