#pragma once

#include <cstddef>
#include <string_view>

// Names, relative folder paths, search patterns and file paths keep the
// 260-byte limit of the record layout: anything longer fails rather than
// being cut into a different path.
inline constexpr size_t kMaxPath = 260;

inline bool FitsPathLimit(std::string_view path)
{
    return path.size() < kMaxPath;
}
