// pairwick: finds files with identical contents in one folder tree and shows
// them as groups in a window.

#include "CNamedEvent.h"
#include "CPairwickApp.h"
#include "CQtUserDialogs.h"
#include "RunApart.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* kHelpText =
    "Usage: pairwick [-h|--help] [--version] [FOLDER [FOLDER2]]\n"
    "Opens the window that finds files with identical contents in one folder\n"
    "tree and shows them as groups. It deletes nothing.\n"
    "FOLDER (and FOLDER2, to compare against it) fill the window's folder\n"
    "fields; nothing starts until Detect is pressed.\n"
    "For a run without a window, see pairwick-cli.\n"
    "\n"
    "  -h, --help     show this help\n"
    "      --version  show the version\n"
    "\n"
    "Qt's own options (-platform, -style, ...) are accepted as well.\n";

bool HasArgument(int argc, char** argv, std::initializer_list<const char*> names)
{
    for (int i = 1; i < argc; ++i)
        for (const char* pszName : names)
            if (std::strcmp(argv[i], pszName) == 0)
                return true;
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    // Answered before the application object exists, so they need no display.
    if (HasArgument(argc, argv, {"-h", "--help"})) {
        std::fputs(kHelpText, stdout);
        return 0;
    }
    if (HasArgument(argc, argv, {"--version"})) {
        std::fputs("pairwick " PAIRWICK_VERSION "\n", stdout);
        return 0;
    }

    int nExit = 0;
    {
        CPairwickApp app(argc, argv);
        CNamedEvent cancelEvent(kCancelEventName);
        CQtUserDialogs dialogs;
        nExit = app.InitInstance(cancelEvent, dialogs);
    }
    // A run stopped while stuck in a request may still have its thread:
    // the static objects must not be destroyed under it.
    if (RunsLeftBehind() > 0) {
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(nExit);
    }
    return nExit;
}
