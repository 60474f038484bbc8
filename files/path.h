#pragma once
// Paths are 8-bit texts joined with the platform's own separator.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tarvos {

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
// Windows takes '/' as well as '\\' between names.
inline constexpr std::string_view kSeparators = "\\/";
#else
inline constexpr char kPathSeparator = '/';
inline constexpr std::string_view kSeparators = "/";
#endif

// directory, separator, name.
std::string joinPath(std::string_view directory, std::string_view name);

// Splits a path at its last separator into (directory, name); none when it holds no separator.
// Windows takes '/' as well as '\\' between names, so both count there.
std::optional<std::pair<std::string, std::string>> splitAtLastSeparator(std::string_view path);

// What follows the last '/' or '\\' of a path (the whole path when it holds neither): a file's
// name, whichever separator the path was written with.
std::string_view fileNameOf(std::string_view path);

// The directory a file's path lies in: "." for a bare name, the root for a file in the root
// ("/x" on Linux, "C:\\x" on Windows, whose "C:" alone would be the drive's current directory).
std::string directoryOf(std::string_view path);

// Whether a directory's text is a drive alone ("C:" on Windows), which names the drive's
// current directory rather than its root; never elsewhere.
bool isDriveOnly(std::string_view directory);

}  // namespace tarvos
