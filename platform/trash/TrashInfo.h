#pragma once

#include "CString.h"

#include <string>
#include <string_view>

// The .trashinfo file that goes into a trash's info/ folder beside each
// file moved into its files/ folder: where the file came from and when.
inline constexpr std::string_view kTrashInfoSuffix = ".trashinfo";

// The bytes of a path as the Path key of a .trashinfo file writes them:
// percent-encoded, '/' and the unreserved characters left as they are.
CString TrashInfoPathText(std::string_view path);

// The whole text of the .trashinfo of a file that was at path, moved now.
CString TrashInfoText(std::string_view path);

// Reserves a name in the trash by creating its .trashinfo exclusively in
// the info folder open as nInfoFd (a name also free in the files folder,
// nFilesFd), and writes strInfoText into it (with bSync, waiting until it
// is on the disk). Tries from attempt nAttempt on. The name found (nAttempt
// says which attempt it was), or an empty string with nError.
std::string WriteTrashInfo(int nInfoFd, int nFilesFd, std::string_view name, const CString& strInfoText, bool bSync,
                           int& nAttempt, int& nError);
