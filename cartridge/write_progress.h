#pragma once
// A window whose page runs only between the program's calls (the web page) stays answering
// while a long image is written if it is let run now and then. A program sets one hook for the
// whole process; the image writer calls it between blocks of at most kProgressBlockSize bytes
// and before each game's data is read. Without a hook nothing is called.
#include <cstddef>

namespace tarvos {

inline constexpr std::size_t kProgressBlockSize = std::size_t{1} << 20;

using WriteProgressHook = void (*)();

// Replaces the hook; null removes it.
void setWriteProgressHook(WriteProgressHook hook);
// Calls the hook, if one is set.
void reportWriteProgress();

}  // namespace tarvos
