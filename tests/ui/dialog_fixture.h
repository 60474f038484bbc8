#pragma once
// A builder window on the in-memory window layer, run in a fresh temporary directory that is the
// process's current directory for the length of a test, with small ROM files made to order.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "database/settings_database.h"
#include "support/test_support.h"
#include "ui/builder_dlg.h"
#include "ui/fake_window.h"

namespace tarvos::test {

// Bytes of a ROM file whose content, and so CRC, depends on seed. The SNES header windows are
// cleared, so no option bit is detected unless asked for: FLAG_PAL and FLAG_SRAM put a passing
// LoROM header window in place (which needs a file of at least 32 KiB).
Bytes romBytes(std::size_t size, std::uint32_t seed, std::uint32_t detectedFlags = 0);

// prefix followed by the number in decimal.
std::string numbered(const char* prefix, std::uint32_t number);

// An entry that is not backed by a file, for rules that never open it.
std::unique_ptr<GameEntry> handMadeEntry(const std::string& title, std::uint32_t romSize, std::uint32_t crc,
                                         bool patched = false);

class DialogTest : public ::testing::Test {
protected:
  DialogTest();
  ~DialogTest() override;

  // The working directory (the temporary directory as the process sees it).
  const std::string& dir() const { return dir_; }
  std::string path(const std::string& name) const;
  // Writes a ROM file in the working directory, or in the subdirectory given, made first.
  std::string writeRom(const std::string& name, std::size_t size, std::uint32_t seed,
                       std::uint32_t detectedFlags = 0, const std::string& subdirectory = "");

  // Puts an engine of the user's own, of the built-in's size, into the working directory as
  // tarvos.bin: images keep their layout, and builds show no note on the stand-in engine.
  void writeEngineFile() const;
  void start() { dialog->onInitDialog(); }
  // Adds files through the Add files dialog as the user would choose them.
  void addFiles(const std::string& directory, const std::vector<std::string>& names);
  // Appends entries that are not backed by files and gives the dialog's view of them.
  void appendHandMade(const std::vector<std::string>& titles);
  GameEntry& row(int index) const { return *window.rowData(index); }
  std::vector<std::string> titles() const;

  TempDir temp;
  FakeWindow window;
  SettingsDatabase database;
  std::unique_ptr<CBuilderDlg> dialog;

private:
  std::filesystem::path previousDirectory_;
  std::string dir_;
  std::uint32_t nextCrc_ = 0x1000;
};

}  // namespace tarvos::test
