#include "make_game_entry.h"

#include <algorithm>
#include <cstring>

#include "file.h"
#include "file_name_latin1.h"
#include "path.h"

namespace tarvos {

Title makeTitleFromFileName(std::string_view fileName) {
  // Titles are Latin-1, the character set of the handheld's font; the rules below count its bytes.
  const std::string name = fileNameToLatin1(fileName);
  Title title{};
  const std::size_t length = std::min(name.size(), kTitleMaxLength);
  std::copy_n(name.begin(), length, title.begin());
  // Text ends at the first zero byte, as a C string would.
  std::size_t end = static_cast<std::size_t>(std::find(title.begin(), title.end(), '\0') - title.begin());
  for (std::size_t i = end; i-- > 0;) {
    if (title[i] == '.') {
      end = i;
      break;
    }
  }
  std::fill(title.begin() + static_cast<std::ptrdiff_t>(end), title.end(), '\0');
  for (std::size_t i = 0; i < end; ++i) {
    if (i >= 1 && title[i] == '_') title[i] = ' ';
    if (!isTitleSafe(title[i])) title[i] = ' ';
  }
  if (end > 0 && title[end - 1] == ' ') title[end - 1] = '\0';
  return title;
}

GameSettings defaultSettings(const RomInspection& inspection, std::string_view fileName) {
  GameSettings settings;
  settings.title = makeTitleFromFileName(fileName);
  settings.crc = inspection.crc;
  settings.flags = inspection.detectedFlags;
  return settings;
}

std::unique_ptr<GameEntry> makeGameEntry(std::shared_ptr<const std::string> directory,
                                         std::string_view fileName, SettingsStore& store) {
  const std::string path = joinPath(directory ? *directory : std::string(), fileName);
  FilePtr file = openRomFile(path);
  if (!file) return nullptr;
  const RomInspection inspection = inspectRom(file.get());
  file.reset();

  auto entry = std::make_unique<GameEntry>();
  entry->directory = std::move(directory);
  entry->fileName = std::string(fileName);
  entry->headerSkip = inspection.headerSkip;
  if (const GameSettings* stored = store.findByCrc(inspection.crc)) {
    entry->settings = *stored;
  } else {
    entry->settings = defaultSettings(inspection, fileName);
    store.storeCopy(entry->settings);
  }
  entry->settings.romSize = inspection.romSize();
  return entry;
}

}  // namespace tarvos
