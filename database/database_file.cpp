#include "database_file.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "files/directory_lock.h"
#include "files/file.h"
#include "files/backup_name.h"
#include "files/output_set.h"
#include "files/native_path.h"
#include "files/path.h"
#include "core/scan_number.h"

namespace tarvos {
namespace {

// Scans one line, given with its line break (a single LF) when it had one, as the format
// "%x|%[^|]|%x|%x|%x|%x|%x|%x" does; fields after the first mismatch stay 0. Unlike that
// format, the title never takes the line break, and an empty title field gives an empty title
// with the numbers after it still read. A CR left inside the line is a character of the
// title like any other (setTitle makes it a space).
std::optional<GameSettings> parseLine(std::string_view line) {
  std::size_t pos = 0;
  const auto crc = scanHex(line, pos);
  if (!crc || *crc == 0) return std::nullopt;

  GameSettings record;
  record.crc = *crc;
  std::uint32_t numbers[6] = {};
  if (pos < line.size() && line[pos] == '|') {
    const std::size_t titleStart = ++pos;
    pos = std::min(line.find_first_of("|\n", titleStart), line.size());
    setTitle(record, line.substr(titleStart, pos - titleStart));
    for (auto& number : numbers) {
      if (pos >= line.size() || line[pos] != '|') break;
      ++pos;
      const auto value = scanHex(line, pos);
      if (!value) break;
      number = *value;
    }
  }
  record.flags = numbers[0];
  record.evenMoreSettings = numbers[1];
  record.scrollAddress1 = numbers[2];
  record.scrollAddress2 = numbers[3];
  record.scrollScale = static_cast<std::int32_t>(numbers[4]);
  record.scrollOffset = static_cast<std::int32_t>(numbers[5]);

  const auto lastBar = line.rfind('|');
  if (lastBar != std::string_view::npos) {
    const std::string_view tail = line.substr(lastBar);
    if (tail.find('=') != std::string_view::npos) {
      auto text = std::make_shared<std::string>(tail);
      if (text->back() != '\n') text->push_back('\n');
      record.patchText = std::move(text);
    }
  }
  return record;
}

// Calls visit(line, body) for each line of the text: line with a single LF as its break when
// it had one (as parseLine takes it), body without any break, as it stands in the file.
template <typename Visit>
void forEachLine(std::string_view text, Visit visit) {
  std::string line;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t feed = text.find('\n', start);
    const bool hasBreak = feed != std::string_view::npos;
    const std::size_t end = hasBreak ? feed : text.size();
    std::string_view body = text.substr(start, end - start);
    // The CR of a CR LF, or one that ends the file.
    if (!body.empty() && body.back() == '\r') body.remove_suffix(1);
    line.assign(body);
    if (hasBreak) line += '\n';
    visit(std::string_view(line), body);
    start = hasBreak ? feed + 1 : text.size();
  }
}

bool isBlank(std::string_view body) {
  return body.find_first_not_of(" \t\r\f\v") == std::string_view::npos;
}

// The title's text, up to its terminating zero, without a copy.
std::string_view titleView(const GameSettings& record) {
  const auto end = std::find(record.title.begin(), record.title.end(), '\0');
  return std::string_view(record.title.data(), static_cast<std::size_t>(end - record.title.begin()));
}

// "%X" of value, with leading zeros up to minDigits ("%08X" for 8).
void appendHex(std::string& out, std::uint32_t value, int minDigits = 1) {
  char digits[8];
  int count = 0;
  do {
    digits[count++] = "0123456789ABCDEF"[value & 0xF];
    value >>= 4;
  } while (value != 0);
  for (int pad = count; pad < minDigits; ++pad) out += '0';
  while (count > 0) out += digits[--count];
}

// One line as "%08X|%s|%X|%X|%X|%X|%X|%X%s" formats it, ended by CR LF.
void appendLine(std::string& out, const GameSettings& record) {
  appendHex(out, record.crc, 8);
  out += '|';
  // A title never holds '|', CR or LF; one that was put into the record by hand is written
  // with spaces in their place so that the line still reads back field by field.
  for (const char c : titleView(record)) out += isTitleSafe(c) ? c : ' ';
  for (const std::uint32_t number :
       {record.flags, record.evenMoreSettings, record.scrollAddress1, record.scrollAddress2,
        static_cast<std::uint32_t>(record.scrollScale), static_cast<std::uint32_t>(record.scrollOffset)}) {
    out += '|';
    appendHex(out, number);
  }
  const std::string_view ending = record.patchText ? std::string_view(*record.patchText) : "\n";
  // Line breaks are LF in memory and CR LF in the file, on every platform.
  for (const char c : ending) {
    if (c == '\n') out += '\r';
    out += c;
  }
  // A patch text read from the file ends with its line break; one that does not must still
  // end its line, or the next record would run into it.
  if (ending.empty() || ending.back() != '\n') out += "\r\n";
}

}  // namespace

DatabaseTextReport readDatabaseText(SettingsDatabase& database, std::string_view text) {
  DatabaseTextReport report;
  forEachLine(text, [&](std::string_view line, std::string_view body) {
    if (auto record = parseLine(line)) {
      database.storeCopy(*record);
    } else if (!isBlank(body)) {
      ++report.unreadLines;
    }
  });
  return report;
}

namespace {

// One line of the file to be written: a record of the store, or a line of the file on disk
// kept as it stands. Each title becomes a key of its 32 bytes with A to Z made lower case. The
// bytes behind a title are zero, so comparing whole keys as unsigned bytes orders the titles as
// compareTitles does, a title that begins a longer one first, and the keys sit together in
// memory rather than spread over the store.
struct OutputLine {
  std::array<unsigned char, kTitleSize> key{};
  const GameSettings* record = nullptr;
  std::string_view keptLine;
};

void setKey(OutputLine& item, const GameSettings& record) {
  const std::string_view title = titleView(record);
  for (std::size_t i = 0; i < title.size(); ++i) {
    const auto c = static_cast<unsigned char>(title[i]);
    item.key[i] = (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
  }
}

std::string formatLines(std::vector<OutputLine>& lines) {
  std::stable_sort(lines.begin(), lines.end(), [](const OutputLine& a, const OutputLine& b) {
    return std::memcmp(a.key.data(), b.key.data(), kTitleSize) < 0;
  });
  std::string out;
  out.reserve(lines.size() * 64);
  for (const OutputLine& item : lines) {
    if (item.record) {
      appendLine(out, *item.record);
    } else {
      out += item.keptLine;
      out += "\r\n";
    }
  }
  return out;
}

}  // namespace

std::string formatDatabaseText(const SettingsDatabase& database) {
  return mergeDatabaseText(database, {});
}

std::string mergeDatabaseText(const SettingsDatabase& database, std::string_view onDisk,
                              DatabaseTextReport* report) {
  std::vector<OutputLine> lines;
  lines.reserve(database.size());
  database.enumerate([&](const GameSettings& record) {
    OutputLine& item = lines.emplace_back();
    item.record = &record;
    setKey(item, record);
  });
  // Games only the file knows: their last line, as the reader would take it, word for word.
  std::map<std::uint32_t, OutputLine> kept;
  DatabaseTextReport dropped;
  forEachLine(onDisk, [&](std::string_view line, std::string_view body) {
    const auto record = parseLine(line);
    if (!record && !isBlank(body)) ++dropped.unreadLines;
    if (!record || database.findByCrc(record->crc)) return;
    OutputLine item;
    setKey(item, *record);
    item.keptLine = body;
    kept[record->crc] = item;
  });
  for (const auto& [crc, item] : kept) lines.push_back(item);
  if (report) *report = dropped;
  return formatLines(lines);
}

Status loadDatabaseFile(SettingsDatabase& database, const std::string& path,
                        DatabaseTextReport* report) {
  const FileText file = readFileIfPresent(path);
  const bool wasEmpty = database.size() == 0;
  DatabaseTextReport read;
  if (file.text) read = readDatabaseText(database, *file.text);
  if (wasEmpty) database.markUnchanged();
  if (report) *report = read;
  return file.status;
}

std::string databaseBackupPath(const std::string& path) {
  const auto parts = splitAtLastSeparator(path);
  const std::string name = parts ? parts->second : path;
  const std::string directory = parts ? parts->first : std::string();
  // The first name of the row that is free: a copy made earlier is never replaced.
  for (unsigned number = 0;; ++number) {
    const std::string copy = backupName(name, number);
    const std::string candidate = parts ? joinPath(directory, copy) : copy;
    std::error_code error;
    if (fileStatus(candidate, error).type() == std::filesystem::file_type::not_found &&
        !std::filesystem::is_symlink(fileSystemPath(candidate), error)) {
      return candidate;
    }
  }
}

std::string describeUnreadLines(const std::string& path, std::size_t count) {
  return std::to_string(count) + (count == 1 ? " line of " : " lines of ") + path +
         " cannot be read as games and will not be kept in it. The file as it is now will be "
         "copied whole to " + databaseBackupPath(path) + " when the settings are next saved.";
}

namespace {

// saveDatabaseFile's work, under the lock its caller holds.
// The database file and its copies, for a save told of no other kept files.
ProtectedFiles ownFiles(const std::string& path) {
  const auto parts = splitAtLastSeparator(path);
  const std::string name = parts ? parts->second : path;
  ProtectedFiles own;
  own.directory = directoryOf(path);
  own.files.push_back({name, "the settings database "});
  own.families.push_back({[name](std::string_view file) { return isBackupName(file, name); },
                          "the copy of the settings database ", nullptr});
  return own;
}

Status saveUnderLock(const SettingsDatabase& database, const std::string& path, const ProtectedFiles* kept,
                     const InputFiles& inputs) {
  // The file as it is now: another program may have added games since this one read it.
  const FileText onDisk = readFileIfPresent(path);
  if (!onDisk.status) return onDisk.status;
  const std::string_view current = onDisk.text ? std::string_view(*onDisk.text) : std::string_view();
  DatabaseTextReport dropped;
  const std::string merged = mergeDatabaseText(database, current, &dropped);

  const auto nameOf = [](const std::string& file) {
    const auto parts = splitAtLastSeparator(file);
    return parts ? parts->second : file;
  };
  OutputSet set(kept ? *kept : ownFiles(path));
  for (const auto& [input, what] : inputs) set.addInput(input, what);
  // What cannot be read as a record is kept whole, under a name of its own, in the same step
  // as the file loses it.
  std::optional<std::size_t> copy;
  if (dropped.unreadLines > 0) {
    const std::string copyPath = databaseBackupPath(path);
    copy = set.addTarget(copyPath, OutputSet::Rules{}.replacing(false).keptFile(nameOf(copyPath)));
  }
  // A file that would stay byte for byte as it is is not written again (a rebuild of known
  // games changes nothing in it).
  if (!copy && onDisk.text && *onDisk.text == merged) return Status::success();
  const std::size_t file = set.addTarget(path, OutputSet::Rules{}.keptFile(nameOf(path)));
  Status written = set.open();
  if (written) {
    if (copy) set.write(*copy, current);
    set.write(file, merged);
    written = set.commit();
  }
  if (!written && copy) {
    return Status::failure(written.message() + " " + path +
                           " holds lines that cannot be read and was left as it is.");
  }
  return written;
}

}  // namespace

Status saveDatabaseFile(const SettingsDatabase& database, const std::string& path,
                        const DirectoryLock* held, const ProtectedFiles* kept, const InputFiles& inputs) {
  std::optional<DirectoryLock> lock;
  if (!held || !held->held()) {
    lock.emplace(directoryOf(path));
    if (Status locked = lock->acquireFor(path); !locked) return locked;
  }
  return saveUnderLock(database, path, kept, inputs);
}

Status saveDatabaseChanges(SettingsDatabase& database, const std::string& path, const DirectoryLock* held,
                           const ProtectedFiles* kept, const InputFiles& inputs) {
  Status saved = saveDatabaseFile(database.changes(), path, held, kept, inputs);
  if (saved) database.markUnchanged();
  return saved;
}

Status updateDatabaseFile(const std::string& path, const DatabaseUpdate& update, const ProtectedFiles* kept,
                          const InputFiles& inputs) {
  DirectoryLock lock(directoryOf(path));
  if (Status locked = lock.acquireFor(path); !locked) return locked;
  SettingsDatabase current;
  DatabaseTextReport report;
  if (Status loaded = loadDatabaseFile(current, path, &report); !loaded) return loaded;
  SettingsDatabase changes;
  update(current, changes);
  return saveUnderLock(changes, path, kept, inputs);
}

}  // namespace tarvos
