// SettingsFile on a real file: any tarvos.ini is read (on every input), and, on a sample of
// inputs, a directory written over it reads back and the other settings stay as they were; a
// refused write leaves the file byte for byte. The INI text's own rules are the ini_file
// target's, in memory on every input.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "config/settings_file.h"
#include "fuzz_support.h"

namespace {

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool sameList(const std::vector<tarvos::RememberedGame>& a, const std::vector<tarvos::RememberedGame>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].directory != b[i].directory || a[i].fileName != b[i].fileName) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string directory = tarvos::fuzz::scratchDirectory();
  const std::string path = directory + "/tarvos.ini";
  // The directory to write, up to the first NUL; the file's text after it.
  const std::string_view input = tarvos::fuzz::asText(data, size);
  const std::size_t split = input.find('\0');
  const std::string_view romDir =
      split == std::string_view::npos ? std::string_view() : input.substr(0, split);
  const std::string_view text = split == std::string_view::npos ? input : input.substr(split + 1);
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  tarvos::SettingsFile settings(path);
  const bool saveList = settings.readSaveList();
  const auto list = settings.readRomList();
  if (!tarvos::fuzz::sampledForFiles(data, size)) return 0;

  if (!settings.writeRomDir(romDir).ok()) {
    FUZZ_CHECK(readAll(path) == text);
    return 0;
  }
  FUZZ_CHECK(settings.readRomDir() == (romDir.empty() ? std::string(".") : std::string(romDir)));
  FUZZ_CHECK(settings.readSaveList() == saveList);
  FUZZ_CHECK(sameList(settings.readRomList(), list));
  return 0;
}
