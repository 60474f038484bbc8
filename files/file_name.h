#pragma once
// How file names compare on this platform: letter case ignored on Windows, whose file systems
// do, exactly elsewhere.
#include <filesystem>
#include <string_view>

namespace tarvos {

// Whether two file names are one.
bool sameFileName(std::string_view a, std::string_view b);
// A path's text as it compares with others: lower case on Windows, unchanged elsewhere.
std::filesystem::path::string_type foldedForComparison(std::filesystem::path::string_type text);

}  // namespace tarvos
