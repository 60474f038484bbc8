/*
 * Text goes into a path and back byte for byte, so pathText exactly undoes either of the others.
 */
#include "native_path.h"

namespace tarvos {

std::filesystem::path fileSystemPath(std::string_view path) { return std::filesystem::path(path); }

std::filesystem::path lexicalPath(std::string_view path) { return std::filesystem::path(path); }

std::string pathText(const std::filesystem::path& path) { return path.native(); }

}  // namespace tarvos
