#pragma once
// Windows only: the Windows shell hands wildcards to the program as they were typed, so a
// Windows program expands them itself ("tarvos-cli build *.sfc").
#ifdef _WIN32
#include <string>
#include <vector>

namespace tarvos::cli {

// The arguments (after the program's name, UTF-8) with every file argument that holds '*' or '?'
// in its last path part replaced by the names of the files it matches, sorted without regard
// to case and written with the folder part as it was typed. Quoted arguments are expanded too,
// since the command line no longer tells them apart. An argument that matches no file stays as
// it is, so that the command names it in its message. The command's name, options and the value
// of an option that takes the next argument are never expanded; after "--" every argument is a
// file. Folders are not matched.
std::vector<std::string> expandWildcards(const std::vector<std::string>& args);

}  // namespace tarvos::cli
#endif
