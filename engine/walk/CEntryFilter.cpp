/*
 * Checks exclude patterns and size texts as typed, then decides entry by entry which names a walk
 * leaves out. Each pattern is reduced once, in the constructor, to a slash-trimmed text and two
 * flags, so that matching an entry needs only flag tests and fnmatch. The constructor reports no
 * faults: a pattern has to go through CheckExcludePattern beforehand for its fault to be heard of.
 * Matching changes nothing in the filter itself.
 */
#include "CEntryFilter.h"

#include <fnmatch.h>

namespace {

constexpr uint64_t kLargestSize = uint64_t{1} << 60;

std::string_view TrimSlashes(std::string_view pattern)
{
    while (!pattern.empty() && pattern.front() == '/')
        pattern.remove_prefix(1);
    while (!pattern.empty() && pattern.back() == '/')
        pattern.remove_suffix(1);
    return pattern;
}

// fnmatch takes an unclosed '[' as a plain character, so "[abc" would
// silently match only a name that starts with '['; a user who typed it
// meant a set and should hear that it is not one.
bool HasUnclosedBracket(std::string_view pattern)
{
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '\\') {
            ++i;
            continue;
        }
        if (pattern[i] != '[')
            continue;
        size_t j = i + 1;
        if (j < pattern.size() && (pattern[j] == '!' || pattern[j] == '^'))
            ++j;
        // A ']' right after the '[' or its negation is a member of the set, not its end: "[]a]" is
        // closed, "[]" and "[!]" are not.
        if (j < pattern.size() && pattern[j] == ']')
            ++j;
        while (j < pattern.size() && pattern[j] != ']')
            ++j;
        if (j >= pattern.size())
            return true;
        i = j;
    }
    return false;
}

bool EndsInLoneEscape(std::string_view pattern)
{
    size_t nBackslashes = 0;
    for (size_t i = pattern.size(); i > 0 && pattern[i - 1] == '\\'; --i)
        ++nBackslashes;
    // Backslashes pair up from the left, so only an odd run leaves one over: two at the end are a
    // literal backslash, three leave the last escaping nothing.
    return nBackslashes % 2 == 1;
}

} // namespace

std::optional<PatternFault> CheckExcludePattern(std::string_view pattern)
{
    // Trimmed first, so that slashes at either end are not taken for an empty folder name: "//a/"
    // passes, "a//b" does not.
    const std::string_view core = TrimSlashes(pattern);
    if (core.empty())
        return PatternFault::Empty;
    if (core.find("//") != std::string_view::npos)
        return PatternFault::EmptyFolderName;
    // The pattern reaches fnmatch as a C string, which would end at the NUL and match by the
    // shortened text.
    if (core.find('\0') != std::string_view::npos)
        return PatternFault::Nul;
    if (HasUnclosedBracket(core))
        return PatternFault::UnclosedBracket;
    if (EndsInLoneEscape(core))
        return PatternFault::TrailingEscape;
    return std::nullopt;
}

const char* PatternFaultText(PatternFault fault)
{
    switch (fault) {
    case PatternFault::Empty: return "an empty pattern";
    case PatternFault::EmptyFolderName: return "an empty folder name between two '/'";
    case PatternFault::Nul: return "a NUL character";
    case PatternFault::UnclosedBracket: return "a '[' without its ']'";
    case PatternFault::TrailingEscape: return "a '\\' with nothing after it";
    }
    return "a pattern that cannot be used";
}

std::optional<uint64_t> ParseSizeText(std::string_view text)
{
    size_t nDigits = 0;
    uint64_t nValue = 0;
    for (; nDigits < text.size() && text[nDigits] >= '0' && text[nDigits] <= '9'; ++nDigits) {
        // Checked before each further digit: a value of at most 2^60 times ten, plus nine, still
        // fits in 64 bits, so the multiplication cannot wrap.
        if (nValue > kLargestSize)
            return std::nullopt;
        nValue = nValue * 10 + static_cast<uint64_t>(text[nDigits] - '0');
    }
    if (nDigits == 0)
        return std::nullopt;
    const std::string_view suffix = text.substr(nDigits);
    int nShift = 0;
    if (suffix.size() > 1)
        return std::nullopt;
    if (suffix.size() == 1) {
        switch (suffix[0]) {
        case 'k': case 'K': nShift = 10; break;
        case 'm': case 'M': nShift = 20; break;
        case 'g': case 'G': nShift = 30; break;
        case 't': case 'T': nShift = 40; break;
        default: return std::nullopt;
        }
    }
    // The limit is shifted down rather than the value up, which could lose high bits. With 'T' the
    // largest number accepted is 2^60 >> 40 = 1048576; "3k" gives 3 << 10 = 3072.
    if (nValue > (kLargestSize >> nShift))
        return std::nullopt;
    return nValue << nShift;
}

CEntryFilter::CEntryFilter(const FilterSettings& settings) : m_nMinSize(settings.nMinSize)
{
    for (const std::string& text : settings.patterns) {
        Pattern pattern;
        pattern.bFoldersOnly = !text.empty() && text.back() == '/';
        // A '/' anywhere but at the end ties the pattern to the folder
        // given: "/build" is that folder's build, "build" any build.
        std::string_view core = text;
        while (!core.empty() && core.back() == '/')
            core.remove_suffix(1);
        // Looked for after the trailing slashes are gone but before the leading ones go: "/build/"
        // becomes the text "build", matched as a path and for folders only, while "build/" stays a
        // name pattern.
        pattern.bPath = core.find('/') != std::string_view::npos;
        pattern.text = TrimSlashes(core);
        m_bHasPathPatterns = m_bHasPathPatterns || pattern.bPath;
        m_patterns.push_back(std::move(pattern));
    }
}

// As in the shell, a wildcard never matches a name's leading dot: "*hidden"
// leaves .hidden alone, ".*" or ".hidden" names it. In a path, each name's
// leading dot counts.
constexpr int kNameFlags = FNM_PERIOD;
constexpr int kPathFlags = FNM_PATHNAME | FNM_PERIOD;

bool CEntryFilter::LeavesOutName(std::string_view name, std::string_view subPath, bool bFolder) const
{
    // fnmatch needs terminated strings, which a string_view does not promise. The buffers keep
    // their capacity between calls, and each thread has its own.
    thread_local std::string nameBuffer;
    thread_local std::string pathBuffer;
    nameBuffer.assign(name);
    bool bPathJoined = false;
    for (const Pattern& pattern : m_patterns) {
        if (pattern.bFoldersOnly && !bFolder)
            continue;
        if (!pattern.bPath) {
            if (fnmatch(pattern.text.c_str(), nameBuffer.c_str(), kNameFlags) == 0)
                return true;
            continue;
        }
        // The path is joined at most once per call, and only when a path pattern that applies to
        // this entry is reached.
        if (!bPathJoined) {
            pathBuffer.assign(subPath);
            if (!subPath.empty())
                pathBuffer += '/';
            pathBuffer += name;
            bPathJoined = true;
        }
        if (fnmatch(pattern.text.c_str(), pathBuffer.c_str(), kPathFlags) == 0)
            return true;
    }
    return false;
}
