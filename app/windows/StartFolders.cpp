/*
 * Scans the arguments once from argv[1], stopping when two folders are found.
 */
#include "StartFolders.h"

#include <cstring>

std::pair<CString, CString> StartFoldersOf(int argc, char** argv)
{
    CString folders[2];
    int nFound = 0;
    bool bOptionsEnded = false;
    for (int i = 1; i < argc && nFound < 2; ++i) {
        const char* pszArgument = argv[i];
        if (!bOptionsEnded && std::strcmp(pszArgument, "--") == 0) {
            bOptionsEnded = true;
            continue;
        }
        // A lone "-" is skipped too; "-x -- -y" yields "-y" as folder 1.
        if (!bOptionsEnded && pszArgument[0] == '-')
            continue;
        folders[nFound++] = CString(pszArgument);
    }
    return {folders[0], folders[1]};
}
