#pragma once
// Paths are 8-bit texts joined with the platform's own separator.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tarvos {

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// directory, separator, name.
std::string joinPath(std::string_view directory, std::string_view name);

// Splits a path at its last separator into (directory, name); none when it holds no separator.
// Windows takes '/' as well as '\\' between names, so both count there.
std::optional<std::pair<std::string, std::string>> splitAtLastSeparator(std::string_view path);

}  // namespace tarvos
