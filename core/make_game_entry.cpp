#include "make_game_entry.h"

#include <algorithm>
#include <cstring>

#include "files/file.h"
#include "file_name_latin1.h"
#include "files/path.h"
#include "rom_archive.h"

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
  settleEntry(*entry, inspection, fileName, store);
  return entry;
}

void settleEntry(GameEntry& entry, const RomInspection& inspection, std::string_view titleName,
                 SettingsStore& store) {
  entry.headerSkip = inspection.headerSkip;
  if (const GameSettings* stored = store.findByCrc(inspection.crc)) {
    entry.settings = *stored;
  } else {
    entry.settings = defaultSettings(inspection, titleName);
    store.storeCopy(entry.settings);
  }
  entry.settings.romSize = inspection.romSize();
}

AddedGames makeGameEntries(const std::shared_ptr<const std::string>& directory, std::string_view fileName,
                           SettingsStore& store, std::string_view onlyMember) {
  AddedGames added;
  if (!isArchivePath(fileName)) {
    if (auto entry = makeGameEntry(directory, fileName, store)) added.entries.push_back(std::move(entry));
    return added;
  }
  const std::string path = joinPath(directory ? *directory : std::string(), fileName);
  // Every member is read before the store learns any of them, so a refused archive adds nothing.
  struct Found {
    std::string member;
    RomInspection inspection;
  };
  std::vector<Found> found;
  added.status = forEachRomMember(path, MemberData::Always, [&](const RomMember& member) {
    if (onlyMember.empty() || member.name == onlyMember) {
      found.push_back({member.name, inspectRomData(member.data)});
    }
    return Status::success();
  });
  if (!added.status.ok()) return added;
  if (found.empty()) {
    added.status = Status::failure("Can't read " + describeMember(path, onlyMember) +
                                   ": it is no longer in the archive, or no ROM.");
    return added;
  }
  const bool only = onlyMember.empty() && found.size() == 1;
  for (const Found& item : found) {
    auto entry = std::make_unique<GameEntry>();
    entry->directory = directory;
    entry->fileName = std::string(fileName);
    entry->member = item.member;
    entry->onlyRomOfArchive = only;
    settleEntry(*entry, item.inspection, memberFileNameOf(item.member), store);
    added.entries.push_back(std::move(entry));
  }
  return added;
}

}  // namespace tarvos
