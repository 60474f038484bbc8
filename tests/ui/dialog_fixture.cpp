/*
 * Builds the setting for tests of the builder dialog: deterministic ROM contents, entries without
 * files, and a fixture that moves the process into a temporary directory before it creates the
 * dialog. Helpers write input files there, script the fake window's answers and then drive the
 * dialog through it. Results are read back from the window's rows, whose data points to the
 * entries.
 */
#include "ui/dialog_fixture.h"

#include "files/path.h"
#include "support/engine_file.h"

namespace tarvos::test {

Bytes romBytes(std::size_t size, std::uint32_t seed, std::uint32_t detectedFlags) {
  Bytes bytes(size);
  // Unsigned arithmetic wraps, so the same seed gives the same bytes on each run.
  std::uint32_t state = seed * 2654435761u + 7;
  for (auto& byte : bytes) {
    state = state * 1664525u + 1013904223u;
    byte = static_cast<std::uint8_t>(state >> 24);
  }
  // Offsets past the end are dropped, so a 1024-byte ROM is left as pure generated data.
  const auto put = [&](std::size_t at, std::uint8_t value) {
    if (at < size) bytes[at] = value;
  };
  // Map mode, SRAM size, country and reset-vector high byte of both windows.
  for (std::size_t window : {std::size_t{0x7FD0}, std::size_t{0xFFD0}}) {
    for (std::size_t offset : {5u, 8u, 9u, 45u}) put(window + offset, 0);
  }
  // Either flag needs the map mode and vector bytes too; only the lower window gets them, the
  // upper one stays cleared.
  if (detectedFlags & (FLAG_PAL | FLAG_SRAM)) {
    put(0x7FD0 + 5, 0x20);
    put(0x7FD0 + 45, 0x80);
    if (detectedFlags & FLAG_SRAM) put(0x7FD0 + 8, 1);
    if (detectedFlags & FLAG_PAL) put(0x7FD0 + 9, 2);
  }
  return bytes;
}

std::string numbered(const char* prefix, std::uint32_t number) {
  std::string text(prefix);
  text += std::to_string(number);
  return text;
}

std::unique_ptr<GameEntry> handMadeEntry(const std::string& title, std::uint32_t romSize, std::uint32_t crc,
                                         bool patched) {
  auto entry = std::make_unique<GameEntry>();
  entry->directory = std::make_shared<const std::string>("/nonexistent");
  entry->fileName = title + ".smc";
  setTitle(entry->settings, title);
  entry->settings.romSize = romSize;
  entry->settings.crc = crc;
  if (patched) entry->settings.patchText = std::make_shared<std::string>("|10=EA\n");
  return entry;
}

DialogTest::DialogTest() {
  previousDirectory_ = std::filesystem::current_path();
  std::filesystem::current_path(temp.path());
  // Read back after the change, because the process may see the temporary path in another form,
  // for example with links resolved.
  dir_ = std::filesystem::current_path().string();
  dialog = std::make_unique<CBuilderDlg>(window, database);
}

DialogTest::~DialogTest() {
  // The dialog goes while its directory is still current; the old directory is restored before the
  // member temp is destroyed.
  dialog.reset();
  std::filesystem::current_path(previousDirectory_);
}

std::string DialogTest::path(const std::string& name) const { return joinPath(dir_, name); }

void DialogTest::writeEngineFile() const { writeOwnEngineFile(path("tarvos.bin")); }

std::string DialogTest::writeRom(const std::string& name, std::size_t size, std::uint32_t seed,
                                 std::uint32_t detectedFlags, const std::string& subdirectory) {
  std::string directory = dir_;
  if (!subdirectory.empty()) {
    directory = joinPath(dir_, subdirectory);
    std::filesystem::create_directories(directory);
  }
  const std::string file = joinPath(directory, name);
  writeFile(file, romBytes(size, seed, detectedFlags));
  return file;
}

void DialogTest::addFiles(const std::string& directory, const std::vector<std::string>& names) {
  // Answers are taken from the front, so one left over from earlier would be used instead of this
  // one.
  window.openAnswers.push_back(OpenAnswer{OpenFileChoice{directory, names}, std::nullopt});
  ASSERT_TRUE(window.click(*dialog, IDC_ADD_FILES));
}

void DialogTest::appendHandMade(const std::vector<std::string>& titleList) {
  for (const std::string& title : titleList) {
    // The increment comes first, so CRCs run 0x1001, 0x1002 and on across calls within one test.
    dialog->appendRow(handMadeEntry(title, 1024, ++nextCrc_));
  }
}

std::vector<std::string> DialogTest::titles() const {
  std::vector<std::string> result;
  for (int i = 0; i < window.rowCount(); ++i) result.push_back(titleText(row(i).settings));
  return result;
}

}  // namespace tarvos::test
