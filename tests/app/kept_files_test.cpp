// The files a working folder keeps, as the application names them to the file layer.
#include "app/kept_files.h"

#include <gtest/gtest.h>

#include <utility>

namespace tarvos {
namespace {

TEST(DatabaseCopyNames, CountUpWithoutLeadingZeros) {
  EXPECT_EQ(databaseCopyName("tarvos.dat", 0), "tarvos.dat.bak");
  EXPECT_EQ(databaseCopyName("tarvos.dat", 12), "tarvos.dat.12.bak");
  // Only names that databaseCopyName can give count as copies. Copy 0 carries no number, so ".0."
  // is refused, as are a leading zero, an empty number and extra text before or after the name.
  const std::pair<const char*, bool> names[] = {
      {"tarvos.dat.bak", true},     {"tarvos.dat.1.bak", true},  {"tarvos.dat.10.bak", true},
      {"tarvos.dat.01.bak", false}, {"tarvos.dat.0.bak", false}, {"tarvos.dat..bak", false},
      {"tarvos.dat.x.bak", false},  {"tarvos.dat", false},       {"tarvos.dat.bak.1", false},
      {"xtarvos.dat.bak", false},
  };
  for (const auto& [name, isCopy] : names) EXPECT_EQ(isDatabaseCopyName(name, "tarvos.dat"), isCopy) << name;
}

// A shared stem is not enough: tarvos.dat.tmp and font.png are refused beside tarvos.dat and
// font.pal. The image is not a kept name either, as a build has to be able to replace it.
TEST(KeptFileNames, AreTheWorkingDirectorysOwnFilesOnly) {
  const std::pair<const char*, bool> names[] = {
      {"tarvos.dat", true},      {"tarvos.dat.3.bak", true}, {"tarvos.ini", true},  {"tarvos.lock", true},
      {"tarvos.bin", true},      {"font.pal", true},         {"Tarvos.GBA", false}, {"game.sfc", false},
      {"tarvos.dat.tmp", false}, {"font.png", false},
  };
  for (const auto& [name, kept] : names) EXPECT_EQ(isKeptFileName(name), kept) << name;
}

// Every kept file is in the set the file layer guards, under the words its refusals use.
TEST(WorkingFolderFiles, ProtectEveryKeptName) {
  const ProtectedFiles kept = workingFolderFiles("/work");
  EXPECT_EQ(kept.directory, "/work");
  for (const char* name : {"tarvos.dat", "tarvos.ini", "tarvos.lock", "tarvos.bin", "font.pal"}) {
    // The search ignores order and further entries, so only a missing name fails.
    bool found = false;
    for (const ProtectedFiles::File& file : kept.files) found = found || file.name == name;
    EXPECT_TRUE(found) << name;
  }
  // ASSERT ends the test here if there is no family, since the next lines index the first one.
  // Copies are matched by pattern because their numbers have no fixed list.
  ASSERT_EQ(kept.families.size(), 1u);
  EXPECT_TRUE(kept.families[0].matches("tarvos.dat.7.bak"));
  EXPECT_FALSE(kept.families[0].matches("tarvos.bin.bak"));
}

}  // namespace
}  // namespace tarvos
