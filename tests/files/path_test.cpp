// The directory of a file's path: where its lock, its temporary files and its directory sync go.
#include "files/path.h"

#include <gtest/gtest.h>

#include <string>

namespace tarvos {
namespace {

struct DirectoryCase {
  const char* path;
  const char* directory;
};

TEST(DirectoryOf, IsThePartBeforeTheLastSeparator) {
  const DirectoryCase cases[] = {
      {"tarvos.dat", "."},
#ifdef _WIN32
      {"C:\\work\\tarvos.dat", "C:\\work"},
      {"C:/work/roms/game.smc", "C:/work/roms"},
      // "C:" alone would mean the drive's current directory, not its root.
      {"C:\\Tarvos.GBA", "C:\\"},
      {"C:/Tarvos.GBA", "C:\\"},
      {"\\Tarvos.GBA", "\\"},
#else
      {"/home/me/tarvos.dat", "/home/me"},
      {"roms/game.smc", "roms"},
      {"/Tarvos.GBA", "/"},
#endif
  };
  for (const DirectoryCase& c : cases) {
    EXPECT_EQ(directoryOf(c.path), c.directory) << c.path;
  }
}

}  // namespace
}  // namespace tarvos
