// pairwick-cli: finds files with identical contents in one folder tree and
// prints them as groups: one path a line and an empty line after each group,
// or NUL-separated (-0), or as JSON (--json).

#include "CConsoleHost.h"
#include "CancelSignal.h"
#include "CRunState.h"
#include "DetectionRun.h"
#include "GroupListing.h"

#include <cstdio>
#include <cstring>
#include <optional>

namespace {

enum ExitCode { kCompleted = 0, kRefused = 1, kUsage = 2, kCancelled = 3, kReadError = 4 };

constexpr const char* kUsageText =
    "Usage: pairwick-cli [-r|--recurse] [--] FOLDER\n"
    "Finds files with identical contents in FOLDER and prints each group of\n"
    "duplicates, one full path a line, followed by an empty line.\n"
    "\n"
    "  -r, --recurse  include subfolders\n"
    "  -0, --null     end each path with a NUL and each group with one more\n"
    "      --json     write the groups as one JSON document\n"
    "  -h, --help     show this help\n"
    "      --version  show the version\n"
    "  --             end of options (a folder may then start with '-')\n"
    "\n"
    "Exit status: 0 completed, 1 folder refused, 2 usage error, 3 cancelled,\n"
    "4 a file could not be read.\n";

struct Options
{
    CString strFolder;
    bool bRecurse = false;
    bool bHelp = false;
    bool bVersion = false;
    ListingFormat format = ListingFormat::Lines;
    bool bFormatChosen = false;
};

bool ChooseFormat(Options& options, ListingFormat format)
{
    if (options.bFormatChosen && options.format != format) {
        std::fprintf(stderr, "pairwick-cli: -0 and --json cannot be used together\n");
        return false;
    }
    options.format = format;
    options.bFormatChosen = true;
    return true;
}

std::optional<Options> ParseArguments(int argc, char** argv)
{
    Options options;
    bool bFolderSeen = false;
    bool bOptionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const char* pszArg = argv[i];
        if (!bOptionsEnded && pszArg[0] == '-' && pszArg[1] != '\0') {
            if (std::strcmp(pszArg, "--") == 0)
                bOptionsEnded = true;
            else if (std::strcmp(pszArg, "-r") == 0 || std::strcmp(pszArg, "--recurse") == 0)
                options.bRecurse = true;
            else if (std::strcmp(pszArg, "-h") == 0 || std::strcmp(pszArg, "--help") == 0)
                options.bHelp = true;
            else if (std::strcmp(pszArg, "--version") == 0)
                options.bVersion = true;
            else if (std::strcmp(pszArg, "-0") == 0 || std::strcmp(pszArg, "--null") == 0) {
                if (!ChooseFormat(options, ListingFormat::Null))
                    return std::nullopt;
            } else if (std::strcmp(pszArg, "--json") == 0) {
                if (!ChooseFormat(options, ListingFormat::Json))
                    return std::nullopt;
            } else {
                std::fprintf(stderr, "pairwick-cli: unknown option '%s'\n", pszArg);
                return std::nullopt;
            }
            continue;
        }
        if (bFolderSeen) {
            std::fprintf(stderr, "pairwick-cli: only one folder can be searched at a time\n");
            return std::nullopt;
        }
        options.strFolder = CString(pszArg);
        bFolderSeen = true;
    }
    if (!bFolderSeen && !options.bHelp && !options.bVersion) {
        std::fprintf(stderr, "pairwick-cli: no folder given\n");
        return std::nullopt;
    }
    return options;
}

int ExitCodeFor(RunOutcome outcome)
{
    switch (outcome) {
    case RunOutcome::Completed: return kCompleted;
    case RunOutcome::Refused: return kRefused;
    case RunOutcome::Cancelled: return kCancelled;
    case RunOutcome::ReadError: return kReadError;
    }
    return kReadError;
}

} // namespace

int main(int argc, char** argv)
{
    const std::optional<Options> options = ParseArguments(argc, argv);
    if (!options) {
        std::fputs(kUsageText, stderr);
        return kUsage;
    }
    if (options->bHelp) {
        std::fputs(kUsageText, stdout);
        return kCompleted;
    }
    if (options->bVersion) {
        std::fputs("pairwick-cli " PAIRWICK_VERSION "\n", stdout);
        return kCompleted;
    }

    static char outputBuffer[1 << 16];
    std::setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);

    CNamedEvent cancelEvent(kCancelEventName);
    CCancelSignal cancel(cancelEvent);
    CConsoleHost host(options->strFolder, options->bRecurse, stderr);
    CRunState state;
    const RunOutcome outcome = RunDetection(host, cancel, state);
    // Groups found before a cancel or a read error are still true groups. A
    // refused folder was never searched, so it gets no listing, not even an
    // empty one.
    if (outcome != RunOutcome::Refused)
        WriteGroupListing(state, options->format, stdout);
    if (std::fflush(stdout) != 0) {
        std::perror("pairwick-cli: standard output");
        return kReadError;
    }
    return ExitCodeFor(outcome);
}
