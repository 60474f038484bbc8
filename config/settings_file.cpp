#include "settings_file.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>

#include "config/ini_file.h"
#include "files/output_set.h"
#include "files/directory_lock.h"
#include "files/file.h"
#include "files/path.h"
#include "core/cartridge_size.h"
#include "core/rom_archive.h"

namespace tarvos {
namespace {

constexpr std::string_view kConfig = "config";
constexpr std::string_view kSaveList = "savelist";
constexpr std::string_view kRomDir = "romdir";
constexpr std::string_view kRomList = "romlist";
constexpr std::string_view kCount = "count";
// A section of our own, apart from the two that other tools reading the file know.
constexpr std::string_view kTarvos = "tarvos";
constexpr std::string_view kStandInNoted = "standinnoted";

// The file as it is now. A missing file is an empty one; anything else that cannot be read
// (a directory, a device, a read error) is a failure, so that a write never replaces a file
// whose lines it could not see.
struct Loaded {
  IniFile file;
  Status status = Status::success();
  std::optional<std::string> text;  // the file's bytes; none when it is missing
};

// A settings file holds a few keys and the remembered list, which is at most as long as a
// cartridge's games, each of which takes kGameEstimateOverhead bytes or more. A file past these
// bounds is not read (reads give the defaults) and never written over: it is left as it is, so
// that reading it takes bounded memory whatever it holds (8 MiB and 262,144 lines, about a
// hundred bytes a line, each held once as text and once as a line).
constexpr std::uint64_t kLargestFile = std::uint64_t{8} << 20;
constexpr std::size_t kMostLines = std::size_t{1} << 18;
// Positions of the remembered list past a cartridge's most games are none.
constexpr int kMostRememberedGames = static_cast<int>(kCartridgeCapacity / kGameEstimateOverhead);

Loaded load(const std::string& path) {
  Loaded loaded;
  FileText read = readFileIfPresent(path, kLargestFile);
  loaded.status = std::move(read.status);
  if (read.text) {
    std::size_t lines = 0;
    std::size_t at = 0;
    for (; lines < kMostLines && at < read.text->size(); ++lines) {
      const std::size_t feed = read.text->find('\n', at);
      at = feed == std::string::npos ? read.text->size() : feed + 1;
    }
    if (at < read.text->size()) {
      loaded.status = Status::failure(
          "Can't read " + path + ": it has more than " + std::to_string(kMostLines) + " lines (from line " +
          std::to_string(kMostLines + 1) + " on), more than a settings file holds; it is left as it is.");
      read.text.reset();
      return loaded;
    }
    loaded.file = IniFile::parse(*read.text);
  }
  loaded.text = std::move(read.text);
  return loaded;
}

// Reads a number as GetPrivateProfileInt does: a missing or empty value gives the default;
// otherwise optional blanks and sign, then the leading decimal digits ("12abc" is 12, "abc"
// is 0). Values beyond the range of int are held at its ends instead of wrapping.
int readNumber(const std::optional<std::string>& value, int defaultValue) {
  if (!value || value->empty()) return defaultValue;
  std::string_view text = *value;
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  std::int64_t magnitude = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    magnitude = magnitude * 10 + (c - '0');
    if (magnitude > std::int64_t{INT_MAX} + 1) magnitude = std::int64_t{INT_MAX} + 1;
  }
  const std::int64_t signedValue = negative ? -magnitude : magnitude;
  if (signedValue > INT_MAX) return INT_MAX;
  return static_cast<int>(signedValue);
}

// The position a [romlist] key names: its decimal text without sign or leading zeros, as the
// positions are written.
std::optional<int> positionOfKey(std::string_view key) {
  if (key.empty() || key.size() > 10 || (key.size() > 1 && key.front() == '0')) {
    return std::nullopt;
  }
  std::int64_t position = 0;
  for (char c : key) {
    if (c < '0' || c > '9') return std::nullopt;
    position = position * 10 + (c - '0');
  }
  if (position > INT_MAX) return std::nullopt;
  return static_cast<int>(position);
}

std::optional<std::string> readValue(const std::string& path, std::string_view section,
                                     std::string_view key) {
  Loaded loaded = load(path);
  if (!loaded.status.ok()) return std::nullopt;
  return loaded.file.get(section, key);
}

// Reads the file, lets change edit it and writes it back, all under the lock of its directory,
// so that a value another program writes meanwhile is not lost. change gives a failure to
// leave the file alone. A link to the settings file is kept: the write replaces the file it
// names.
template <typename Change>
Status update(const std::string& path, const std::optional<ProtectedFiles>& kept, const InputFiles& inputs,
              Change change, const DirectoryLock* held = nullptr) {
  std::optional<DirectoryLock> lock;
  if (!held || !held->held()) {
    lock.emplace(directoryOf(path));
    if (Status locked = lock->acquireFor(path); !locked) return locked;
  }
  Loaded loaded = load(path);
  if (!loaded.status.ok()) return loaded.status;
  if (Status changed = change(loaded.file); !changed.ok()) return changed;
  const std::string text = loaded.file.text();
  // A file that would stay byte for byte as it is is not written again: nothing to make
  // durable, and no time spent waiting for the disk (a rebuild of the same list).
  if (loaded.text && *loaded.text == text) return Status::success();
  const auto parts = splitAtLastSeparator(path);
  const std::string name = parts ? parts->second : path;
  OutputSet set(kept ? *kept : ProtectedFiles{directoryOf(path), {{name, "the settings file "}}, {}});
  for (const auto& [input, what] : inputs) set.addInput(input, what);
  const std::size_t target = set.addTarget(path, OutputSet::Rules{}.keptFile(name));
  if (Status opened = set.open(); !opened.ok()) return opened;
  set.write(target, text);
  return set.commit();
}

Status refusedValue(const std::string& path) {
  return Status::failure("Can't write to " + path + ": a value holds a line break");
}

}  // namespace

Status SettingsFile::readable() const { return load(path_).status; }

bool SettingsFile::readSaveList() const { return readNumber(readValue(path_, kConfig, kSaveList), 1) != 0; }

Status SettingsFile::writeSaveList(bool ticked) {
  return update(path_, kept_, inputs_, [&](IniFile& file) {
    file.set(kConfig, kSaveList, ticked ? "1" : "0");
    return Status::success();
  });
}

std::string SettingsFile::readRomDir() const {
  std::optional<std::string> directory = readValue(path_, kConfig, kRomDir);
  // An empty value means no directory, like a missing one.
  if (!directory || directory->empty()) return ".";
  return *directory;
}

Status SettingsFile::writeRomDir(std::string_view directory) {
  return update(path_, kept_, inputs_, [&](IniFile& file) {
    return file.set(kConfig, kRomDir, directory) ? Status::success() : refusedValue(path_);
  });
}

std::string rememberedListHead(std::size_t count) {
  IniFile file;
  file.set(kConfig, kSaveList, "1");
  file.addSection(kRomList, {{std::string(kCount), std::to_string(count)}});
  return file.text();
}

std::optional<std::string> rememberedListLine(std::size_t position, std::string_view path) {
  std::optional<std::string> line = IniFile::keyLine(std::to_string(position), path);
  if (line) *line += "\r\n";
  return line;
}

Status SettingsFile::writeRomList(const std::vector<std::string>& paths, const DirectoryLock* held) {
  std::vector<std::pair<std::string, std::string>> keys;
  keys.reserve(paths.size() + 1);
  keys.emplace_back(kCount, std::to_string(paths.size()));
  for (std::size_t position = 0; position < paths.size(); ++position) {
    keys.emplace_back(std::to_string(position), paths[position]);
  }
  return update(
      path_, kept_, inputs_,
      [&](IniFile& file) {
        // The list replaces the count and every position of the one before, so that no
        // position of a longer list stays behind; other keys of the section stay.
        const auto ofTheList = [](std::string_view key) {
          return equalsIgnoringCase(key, kCount) || positionOfKey(key).has_value();
        };
        return file.replaceKeys(kRomList, ofTheList, keys) ? Status::success() : refusedValue(path_);
      },
      held);
}

bool SettingsFile::readStandInNoted() const {
  return readNumber(readValue(path_, kTarvos, kStandInNoted), 0) != 0;
}

Status SettingsFile::writeStandInNoted() {
  return update(path_, kept_, inputs_, [&](IniFile& file) {
    file.set(kTarvos, kStandInNoted, "1");
    return Status::success();
  });
}

std::vector<RememberedGame> SettingsFile::readRomList() const {
  Loaded loaded = load(path_);
  if (!loaded.status.ok()) return {};
  const int count = std::min(readNumber(loaded.file.get(kRomList, kCount), 0), kMostRememberedGames);
  if (count < 1) return {};

  // Collected from the keys present rather than looked up position by position, so a huge
  // count costs nothing. The first key of a position counts, as a lookup would find it. The
  // values are the file's own, which loaded holds meanwhile.
  std::vector<std::pair<int, std::string_view>> values;
  loaded.file.forEachKey(kRomList, [&](std::string_view key, std::string_view value) {
    const std::optional<int> position = positionOfKey(key);
    if (position && *position < count) values.emplace_back(*position, value);
  });
  std::stable_sort(values.begin(), values.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  values.erase(std::unique(values.begin(), values.end(),
                           [](const auto& a, const auto& b) { return a.first == b.first; }),
               values.end());

  std::vector<RememberedGame> games;
  games.reserve(values.size());
  for (const auto& [position, value] : values) {
    // A member of an archive is remembered as the archive's path, '|' and the member's name.
    auto [filePath, member] = splitRememberedPath(value);
    auto parts = splitAtLastSeparator(filePath);
    if (!parts) continue;
    games.push_back({std::move(parts->first), std::move(parts->second), std::move(member)});
  }
  return games;
}

}  // namespace tarvos
