#pragma once

#include "FilterSettings.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Why a pattern cannot be used.
enum class PatternFault
{
    Empty,             // nothing but '/', or nothing at all
    EmptyFolderName,   // "a//b"
    Nul,
    UnclosedBracket,   // "[abc": fnmatch would take the '[' as a plain character
    TrailingEscape,    // a '\' with nothing after it
};

// nullopt when the pattern can be used.
std::optional<PatternFault> CheckExcludePattern(std::string_view pattern);
// The fault in words, for the console.
const char* PatternFaultText(PatternFault fault);

// A size as the user writes it: bytes, or a number with a binary suffix
// K, M, G or T (either case). nullopt for anything else: no number, a sign,
// an unknown suffix, or a size past 2^60 bytes.
std::optional<uint64_t> ParseSizeText(std::string_view text);

// Decides, name by name, what a walk leaves out. A pattern without a '/'
// is matched against an entry's name, wherever it lies; one with a '/'
// (a leading one too: "/build") against the entry's path below the folder
// given ("photos/cache"). A pattern ending in '/' matches folders only.
// '*', '?' and "[...]" never match a leading dot, as in the shell.
class CEntryFilter
{
public:
    CEntryFilter() = default;
    explicit CEntryFilter(const FilterSettings& settings);

    bool LeavesOutSomeName() const { return !m_patterns.empty(); }
    // True when some pattern looks at paths, so the walk must tell each
    // folder's path below its root.
    bool NeedsSubPath() const { return m_bHasPathPatterns; }

    // subPath is the path below the root of the folder holding the entry
    // (empty in the root itself); asked only when NeedsSubPath.
    bool LeavesOutName(std::string_view name, std::string_view subPath, bool bFolder) const;
    // An empty file is no business of the filter's: it is never grouped.
    bool LeavesOutSize(uint64_t nSize) const { return nSize != 0 && nSize < m_nMinSize; }

private:
    struct Pattern
    {
        std::string text;      // as fnmatch takes it: no leading or trailing '/'
        bool bPath = false;    // matched against the path below the root
        bool bFoldersOnly = false;
    };

    std::vector<Pattern> m_patterns;
    bool m_bHasPathPatterns = false;
    uint64_t m_nMinSize = 1;
};
