#include "ConsoleRun.h"
#include "ConsoleUsage.h"

#include "CConsoleHost.h"
#include "CEntryFilter.h"
#include "CRunState.h"
#include "CancelSignal.h"
#include "DetectionRun.h"
#include "ErrorText.h"
#include "PrintableText.h"
#include "ResultListing.h"
#include "ResultSummary.h"
#include "RunApart.h"
#include "SmallTextFile.h"
#include "Terminal.h"
#include "Texts.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>

namespace {

// A list of patterns is text a person wrote: anything larger is not one.
constexpr size_t kMostPatternBytes = 16u << 20;

struct Options
{
    CString strFolder;
    CString strFolder2;
    bool bRecurse = false;
    bool bOnlyIn2 = false;
    bool bHelp = false;
    bool bVersion = false;
    ListingFormat format = ListingFormat::Lines;
    bool bFormatChosen = false;
    bool bSummary = false;
    FilterSettings filters;
    bool bFiltered = false;  // some filter was given, so what it left out is counted
};

// The value of an option given as "--name VALUE" or "--name=VALUE"; null
// when pszArg is not that option. Advances i past a separate value.
std::optional<std::string_view> OptionValue(const char* pszName, int argc, char** argv, int& i, bool& bMissing)
{
    const std::string_view arg = argv[i];
    const std::string_view name = pszName;
    if (arg == name) {
        if (i + 1 >= argc) {
            bMissing = true;
            return std::nullopt;
        }
        return std::string_view(argv[++i]);
    }
    if (arg.size() > name.size() && arg.substr(0, name.size()) == name && arg[name.size()] == '=')
        return arg.substr(name.size() + 1);
    return std::nullopt;
}

bool AddPattern(Options& options, std::string_view pattern, std::FILE* pErr)
{
    if (const std::optional<PatternFault> fault = CheckExcludePattern(pattern)) {
        std::fprintf(pErr, "pairwick-cli: the pattern '%s' cannot be used: %s\n", PrintableText(pattern).c_str(),
                     PatternFaultText(*fault));
        return false;
    }
    options.filters.patterns.emplace_back(pattern);
    options.bFiltered = true;
    return true;
}

bool SetMinSize(Options& options, std::string_view text, std::FILE* pErr)
{
    const std::optional<uint64_t> nSize = ParseSizeText(text);
    if (!nSize) {
        std::fprintf(pErr,
                     "pairwick-cli: --min-size: '%s' is not a size (bytes, or a number with K, M, G or T)\n",
                     PrintableText(text).c_str());
        return false;
    }
    options.filters.nMinSize = *nSize;
    options.bFiltered = true;
    return true;
}

// The patterns of a regular file, or of standard input for "-", both
// within the cap; null, said on pErr, when there are none to be had.
std::optional<std::string> ReadPatternList(std::string_view path, const std::atomic<bool>& bEndRequested,
                                           std::FILE* pErr, bool& bCancelled)
{
    const std::string strPath(path);
    const bool bStandardInput = path == "-";
    SmallTextFile file = bStandardInput ? ReadSmallStandardInput(kMostPatternBytes, bEndRequested)
                                        : ReadSmallRegularFile(strPath.c_str(), kMostPatternBytes);
    const std::string strShown = bStandardInput ? std::string("- (standard input)") : PrintableText(strPath);
    switch (file.outcome) {
    case SmallTextFile::Outcome::Read:
        return std::move(file.contents);
    case SmallTextFile::Outcome::NotRegular:
        std::fprintf(pErr, "pairwick-cli: --exclude-from %s: not a regular file (give - to read standard input)\n",
                     strShown.c_str());
        break;
    case SmallTextFile::Outcome::TooLarge:
        std::fprintf(pErr, "pairwick-cli: --exclude-from %s: more than 16 MiB, too large for a list of patterns\n",
                     strShown.c_str());
        break;
    case SmallTextFile::Outcome::Failed:
        std::fprintf(pErr, "pairwick-cli: --exclude-from %s: %s\n", strShown.c_str(),
                     SystemErrorText(file.nError).c_str());
        break;
    case SmallTextFile::Outcome::Cancelled:
        bCancelled = true;
        std::fprintf(pErr, "%s: %s\n", texts::kCancelCaption, texts::kCancelDetected);
        break;
    }
    return std::nullopt;
}

// One pattern a line; '#' starts a comment line, empty lines are ignored.
bool AddPatternsFrom(Options& options, std::string_view path, const std::atomic<bool>& bEndRequested,
                     std::FILE* pErr, bool& bCancelled)
{
    const std::optional<std::string> contents = ReadPatternList(path, bEndRequested, pErr, bCancelled);
    if (!contents)
        return false;
    options.bFiltered = true;
    std::string_view rest = *contents;
    while (!rest.empty()) {
        const size_t nEnd = rest.find('\n');
        std::string_view line = rest.substr(0, nEnd);
        rest = nEnd == std::string_view::npos ? std::string_view() : rest.substr(nEnd + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line.front() == '#')
            continue;
        if (!AddPattern(options, line, pErr))
            return false;
    }
    return true;
}

// Takes argv[i] when it is one of the filter options. bTaken says whether
// it was; the result, whether it was taken well.
bool TakeFilterOption(Options& options, int argc, char** argv, int& i, bool& bTaken,
                      const std::atomic<bool>& bEndRequested, std::FILE* pErr, bool& bCancelled)
{
    static constexpr const char* kNames[] = {"--min-size", "--exclude", "--exclude-from"};
    for (const char* pszName : kNames) {
        bool bMissing = false;
        const std::optional<std::string_view> value = OptionValue(pszName, argc, argv, i, bMissing);
        if (bMissing) {
            bTaken = true;
            std::fprintf(pErr, "pairwick-cli: %s needs a value\n", pszName);
            return false;
        }
        if (!value)
            continue;
        bTaken = true;
        const std::string_view name = pszName;
        if (name == "--min-size")
            return SetMinSize(options, *value, pErr);
        if (name == "--exclude")
            return AddPattern(options, *value, pErr);
        return AddPatternsFrom(options, *value, bEndRequested, pErr, bCancelled);
    }
    bTaken = false;
    return true;
}

bool ChooseFormat(Options& options, ListingFormat format, std::FILE* pErr)
{
    if (options.bFormatChosen && options.format != format) {
        std::fprintf(pErr, "pairwick-cli: -0 and --json cannot be used together\n");
        return false;
    }
    options.format = format;
    options.bFormatChosen = true;
    return true;
}

// The options, or nullopt: a usage error, or, with bCancelled, the end of
// the program asked for while a list of patterns was awaited.
std::optional<Options> ParseArguments(int argc, char** argv, const std::atomic<bool>& bEndRequested,
                                      std::FILE* pErr, bool& bCancelled)
{
    Options options;
    int nFolders = 0;
    bool bOptionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const char* pszArg = argv[i];
        if (!bOptionsEnded && pszArg[0] == '-' && pszArg[1] != '\0') {
            if (std::strcmp(pszArg, "--") == 0)
                bOptionsEnded = true;
            else if (std::strcmp(pszArg, "-r") == 0 || std::strcmp(pszArg, "--recurse") == 0)
                options.bRecurse = true;
            else if (std::strcmp(pszArg, "--only-in-2") == 0)
                options.bOnlyIn2 = true;
            else if (std::strcmp(pszArg, "--summary") == 0)
                options.bSummary = true;
            else if (std::strcmp(pszArg, "-h") == 0 || std::strcmp(pszArg, "--help") == 0)
                options.bHelp = true;
            else if (std::strcmp(pszArg, "--version") == 0)
                options.bVersion = true;
            else if (std::strcmp(pszArg, "-0") == 0 || std::strcmp(pszArg, "--null") == 0) {
                if (!ChooseFormat(options, ListingFormat::Null, pErr))
                    return std::nullopt;
            } else if (std::strcmp(pszArg, "--json") == 0) {
                if (!ChooseFormat(options, ListingFormat::Json, pErr))
                    return std::nullopt;
            } else {
                bool bTaken = false;
                if (!TakeFilterOption(options, argc, argv, i, bTaken, bEndRequested, pErr, bCancelled))
                    return std::nullopt;
                if (!bTaken) {
                    std::fprintf(pErr, "pairwick-cli: unknown option '%s'\n", PrintableText(pszArg).c_str());
                    return std::nullopt;
                }
            }
            continue;
        }
        if (nFolders == 2) {
            std::fprintf(pErr, "pairwick-cli: at most two folders can be given\n");
            return std::nullopt;
        }
        (nFolders == 0 ? options.strFolder : options.strFolder2) = CString(pszArg);
        ++nFolders;
    }
    if (options.bHelp || options.bVersion)
        return options;
    if (nFolders == 0) {
        std::fprintf(pErr, "pairwick-cli: no folder given\n");
        return std::nullopt;
    }
    if (options.bOnlyIn2 && nFolders < 2) {
        std::fprintf(pErr, "pairwick-cli: --only-in-2 needs a second folder\n");
        return std::nullopt;
    }
    return options;
}

int ReportOutputFailed(int nError, std::FILE* pErr)
{
    std::fprintf(pErr, "pairwick-cli: standard output: %s\n", SystemErrorText(nError).c_str());
    return kExitOutputFailed;
}

int ExitCodeFor(RunOutcome outcome)
{
    switch (outcome) {
    case RunOutcome::Completed: return kExitCompleted;
    case RunOutcome::CompletedWithSkips: return kExitCompletedWithSkips;
    case RunOutcome::Refused: return kExitRefused;
    case RunOutcome::Cancelled: return kExitCancelled;
    case RunOutcome::ReadError: return kExitReadError;
    case RunOutcome::OutOfResources: return kExitOutOfResources;
    }
    return kExitOutOfResources;
}

// --summary alone prints the totals in place of the listing; after -0 or
// --only-in-2 it follows the listing; with --json the document holds them.
// A listing stops between two groups once pStopRequested is set
// (kListingStopped), and no totals follow it.
int WriteListings(const Options& options, const CRunState& state, bool bCompleted,
                  const std::atomic<bool>* pStopRequested, std::FILE* pOut)
{
    const bool bJson = options.format == ListingFormat::Json;
    // A two-folder document holds the files only in folder 2 too, once the
    // run got as far as making that list.
    const bool bOnlyIn2Made = bCompleted && !options.strFolder2.IsEmpty();
    const JsonTotals totals{options.bSummary && bJson, options.bFiltered ? &state.m_excluded : nullptr, bOnlyIn2Made};
    const bool bListing = !options.bSummary || options.bFormatChosen || options.bOnlyIn2;
    if (bListing) {
        // Through a pipe or into a file, the exact bytes; on a terminal a
        // name must not act as a command or forge a line of its own.
        const NameForm names = IsTerminal(pOut) ? NameForm::ForScreen : NameForm::Exact;
        const int nError =
            options.bOnlyIn2 ? WriteOnlyIn2Listing(state, options.format, pOut, totals, names, pStopRequested)
                             : WriteGroupListing(state, options.format, pOut, totals, {}, names, pStopRequested);
        if (nError != 0 || bJson || !options.bSummary)
            return nError;
    }
    const std::string line =
        SummaryLineOf(SummarizeGroups(state), options.bFiltered ? &state.m_excluded : nullptr) + "\n";
    if (std::fwrite(line.data(), 1, line.size(), pOut) != line.size())
        return errno;
    return std::fflush(pOut) == 0 ? 0 : errno;
}

int Run(const Options& options, const std::atomic<bool>& bEndRequested, std::FILE* pOut, std::FILE* pErr)
{
    CCancelSignal cancel(bEndRequested);
    CConsoleHost host(pErr);
    const RunRequest request{options.strFolder, options.strFolder2, options.bRecurse, options.bRecurse,
                             options.filters};
    auto pState = std::make_shared<CRunState>();
    pState->m_skipped.SetListener(
        [&host](const SkippedEntry& entry) { host.ShowSkippedEntry(entry.strPath, SystemErrorText(entry.nError)); });
    // On a thread of its own, so that a cancel ends the program in time
    // even while the run is stuck in a request (pState is then replaced).
    const RunOutcome outcome = RunApart(host, cancel, request, pState);
    const CRunState& state = *pState;
    // A refused folder was never searched: no listing, not even an empty one.
    if (outcome == RunOutcome::Refused)
        return kExitRefused;
    // Every group in the table was complete when it was made, so groups
    // found before a stop are still true groups.
    if (options.bOnlyIn2 && state.m_onlyIn2Proof.IsWithheld())
        std::fprintf(pErr, "pairwick-cli: %s: this folder of FOLDER could not be listed, so no file can be shown "
                           "to be only in FOLDER2: none is listed\n",
                     PrintableText(state.m_onlyIn2Proof.UnlistedFolder().view()).c_str());
    const bool bCompleted = outcome == RunOutcome::Completed || outcome == RunOutcome::CompletedWithSkips;
    // A run the request to end has stopped already prints the groups it
    // completed; any other listing, however long, stops between two groups
    // when that request comes while it is written (its reader may be
    // slow), and so ends the program in time.
    const std::atomic<bool>* pStopRequested = outcome == RunOutcome::Cancelled ? nullptr : &bEndRequested;
    const int nError = WriteListings(options, state, bCompleted, pStopRequested, pOut);
    if (nError == kListingStopped) {
        std::fprintf(pErr, "%s: %s\n", texts::kCancelCaption, texts::kCancelDetected);
        return kExitCancelled;
    }
    if (nError != 0)
        return ReportOutputFailed(nError, pErr);
    return ExitCodeFor(outcome);
}

} // namespace

int RunConsole(int argc, char** argv, const std::atomic<bool>& bEndRequested, std::FILE* pOut, std::FILE* pErr)
{
    std::optional<Options> options;
    try {
        bool bCancelled = false;
        options = ParseArguments(argc, argv, bEndRequested, pErr, bCancelled);
        if (bCancelled)
            return kExitCancelled;
        if (!options) {
            std::fputs(kUsageText, pErr);
            return kExitUsage;
        }
    } catch (const std::bad_alloc&) {
        // Nothing was searched yet: no listing, shortened or not.
        std::fprintf(pErr, "pairwick-cli: out of memory before the search began; nothing was searched\n");
        return kExitOutOfResources;
    } catch (...) {
        return ReportUnexpectedError(pErr);
    }
    try {
        if (options->bHelp || options->bVersion) {
            std::fputs(options->bHelp ? kUsageText : "pairwick-cli " PAIRWICK_VERSION "\n", pOut);
            return std::fflush(pOut) == 0 ? kExitCompleted : ReportOutputFailed(errno, pErr);
        }
        return Run(*options, bEndRequested, pOut, pErr);
    } catch (const std::bad_alloc&) {
        // Outside the run itself (printing, a skipped entry's line): the
        // texts are constants, so saying it needs no memory.
        std::fprintf(pErr, "%s: %s\n", texts::kOutOfMemoryCaption, texts::kOutOfMemory);
        return kExitOutOfResources;
    } catch (...) {
        return ReportUnexpectedError(pErr);
    }
}

int ReportUnexpectedError(std::FILE* pErr) noexcept
{
    constexpr const char* kStart = "pairwick-cli: unexpected error, stopped: ";
    try {
        if (const std::exception_ptr pError = std::current_exception())
            std::rethrow_exception(pError);
        std::fprintf(pErr, "%sthe program could not go on\n", kStart);
    } catch (const std::exception& error) {
        std::fprintf(pErr, "%s%s\n", kStart, PrintableText(error.what()).c_str());
    } catch (...) {
        std::fprintf(pErr, "%san exception of unknown type\n", kStart);
    }
    std::fflush(pErr);
    return kExitUnexpected;
}
