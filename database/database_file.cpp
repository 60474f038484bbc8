#include "database_file.h"

#include <algorithm>
#include <cerrno>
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
#include "line_format.h"
#include "line_reader.h"
#include "plan_writer.h"

namespace tarvos {

using namespace database_lines;

DatabaseTextReport readDatabaseText(SettingsDatabase& database, std::string_view text) {
  DatabaseTextReport report;
  forEachLine(text, [&](std::string_view line, std::string_view body) {
    bool utf8 = false;
    if (auto record = parseLine(line, &utf8)) {
      report.utf8Titles += utf8;
      database.storeCopy(*record);
    } else if (!isBlank(body) || body.size() > kLongestLine) {
      ++report.unreadLines;
    }
  });
  return report;
}

namespace {

// A line of the file on disk that is written back as it stands, by where it is in the text.
struct KeptLine {
  std::size_t offset = 0;
  std::size_t length = 0;  // without its line break
  std::size_t titleStart = 0;
  std::size_t titleLength = 0;
  std::uint32_t crc = 0;
};

bool recordBefore(const GameSettings& a, const GameSettings& b) {
  const int order = compareKeys(recordKey(a), recordKey(b));
  return order != 0 ? order < 0 : a.crc < b.crc;
}

// Records held in memory.
class RecordsInMemory : public RecordWalk {
public:
  explicit RecordsInMemory(const SettingsDatabase& database) {
    records_.reserve(database.size());
    database.enumerate([&](const GameSettings& record) { records_.push_back(&record); });
    std::sort(records_.begin(), records_.end(),
              [](const GameSettings* a, const GameSettings* b) { return recordBefore(*a, *b); });
  }
  void rewind() override { at_ = 0; }
  const GameSettings* next() override { return at_ < records_.size() ? records_[at_++] : nullptr; }

  // Their crcs, sorted.
  std::vector<std::uint32_t> crcs() const {
    std::vector<std::uint32_t> crcs;
    crcs.reserve(records_.size());
    for (const GameSettings* record : records_) crcs.push_back(record->crc);
    std::sort(crcs.begin(), crcs.end());
    return crcs;
  }

private:
  std::vector<const GameSettings*> records_;
  std::size_t at_ = 0;
};

// The new text of the file, described without being made: the records to write and the lines
// of the file on disk kept as they stand, each sorted by title and then by crc. Where a record
// and a kept line have the same title the record comes first. The text is then written piece
// by piece (emit), so that neither it nor a copy of every line is ever held whole.
class MergePlan {
public:
  // records: those to write. written: the crcs of those the file has lines of, sorted (more
  // may be given); those lines are not kept. Of the other lines of onDisk, the last line of
  // each crc is kept, as the reader would take it.
  MergePlan(RecordWalk& records, std::vector<std::uint32_t> written, std::string_view onDisk)
      : records_(records), written_(std::move(written)), onDisk_(onDisk) {
    // A file this program wrote has its lines in order and each crc once: then they are
    // written back straight from its text, with nothing held per line but its crc, for the
    // look for a crc written twice.
    std::vector<std::uint32_t> crcs;
    std::optional<KeptLine> previous;
    forEachLine(onDisk, [&](std::string_view line, std::string_view body) {
      if (!scanHead(line) && (!isBlank(body) || body.size() > kLongestLine)) ++unreadLines_;
    });
    forEachKeptLine([&](const KeptLine& kept) {
      if (previous && inFileOrder_ && !keptBefore(*previous, kept)) inFileOrder_ = false;
      previous = kept;
      crcs.push_back(kept.crc);
    });
    std::sort(crcs.begin(), crcs.end());
    if (std::adjacent_find(crcs.begin(), crcs.end()) != crcs.end()) inFileOrder_ = false;
    const std::size_t keptCount = crcs.size();
    std::vector<std::uint32_t>().swap(crcs);
    if (inFileOrder_) return;

    kept_.reserve(keptCount);
    forEachKeptLine([&](const KeptLine& kept) { kept_.push_back(kept); });
    keepLastOfEachCrc();
    std::sort(kept_.begin(), kept_.end(),
              [this](const KeptLine& a, const KeptLine& b) { return keptBefore(a, b); });
  }

  std::size_t unreadLines() const { return unreadLines_; }

  // Gives the text to put(std::string_view) in pieces of about 64 KiB, in order; stops at the
  // first piece put refuses (returns false) and returns false then.
  template <typename Put>
  bool emit(Put put) {
    TextPieces<Put> out(put);
    records_.rewind();
    const GameSettings* record = records_.next();
    // Each kept line, after the records that come before it.
    const auto keep = [&](const KeptLine& line) {
      if (!out.taken()) return;
      const TitleKey key = keptKey(line);
      for (; out.taken() && record && compareKeys(recordKey(*record), key) <= 0; record = records_.next()) {
        out.record(*record);
      }
      out.kept(onDisk_.substr(line.offset, line.length));
    };
    if (inFileOrder_) {
      forEachKeptLine(keep);
    } else {
      for (const KeptLine& line : kept_) keep(line);
    }
    for (; out.taken() && record; record = records_.next()) out.record(*record);
    return out.taken() && records_.status() && out.finish();
  }

  // Why the records could not all be given, when they could not.
  Status recordsStatus() const { return records_.status(); }

  // The text on disk was given whole: there is no file to let go.
  void doneReading() {}

  // Whether the new text would be onDisk byte for byte.
  bool leavesUnchanged() {
    std::size_t at = 0;
    const bool same = emit([&](std::string_view piece) {
      if (onDisk_.compare(at, piece.size(), piece) != 0) return false;
      at += piece.size();
      return true;
    });
    return same && at == onDisk_.size();
  }

private:
  TitleKey keptKey(const KeptLine& line) const {
    return keyOfField(onDisk_.substr(line.offset + line.titleStart, line.titleLength));
  }

  bool keptBefore(const KeptLine& a, const KeptLine& b) const {
    const int order = compareKeys(keptKey(a), keptKey(b));
    return order != 0 ? order < 0 : a.crc < b.crc;
  }

  // Calls visit(KeptLine) for each line of the file that gives a record whose crc is none of
  // those written, in the file's order.
  template <typename Visit>
  void forEachKeptLine(Visit visit) const {
    forEachLine(onDisk_, [&](std::string_view line, std::string_view body) {
      const auto head = scanHead(line);
      if (!head || std::binary_search(written_.begin(), written_.end(), head->crc)) return;
      KeptLine kept;
      kept.offset = static_cast<std::size_t>(body.data() - onDisk_.data());
      kept.length = body.size();
      kept.titleStart = head->titleStart;
      kept.titleLength = std::min(head->titleEnd - head->titleStart, kTitleSize);
      kept.crc = head->crc;
      visit(kept);
    });
  }

  // Of the lines of one crc, the reader takes the last: the earlier ones are not kept.
  void keepLastOfEachCrc() {
    if (kept_.size() > 0xFFFFFFFFu) return;  // beyond any file a user has; each line is kept
    std::vector<std::uint64_t> order(kept_.size());
    for (std::size_t i = 0; i < kept_.size(); ++i) order[i] = (std::uint64_t{kept_[i].crc} << 32) | i;
    std::sort(order.begin(), order.end());
    bool dropped = false;
    for (std::size_t i = 0; i + 1 < order.size(); ++i) {
      if ((order[i] >> 32) == (order[i + 1] >> 32)) {
        kept_[order[i] & 0xFFFFFFFFu].length = std::string_view::npos;
        dropped = true;
      }
    }
    if (dropped) {
      kept_.erase(std::remove_if(kept_.begin(), kept_.end(),
                                 [](const KeptLine& line) { return line.length == std::string_view::npos; }),
                  kept_.end());
    }
  }

  RecordWalk& records_;
  std::vector<std::uint32_t> written_;  // sorted
  std::string_view onDisk_;
  // The kept lines are those of onDisk in its order, or, when that is not the order to write
  // or a crc has several lines, those of kept_.
  bool inFileOrder_ = true;
  std::vector<KeptLine> kept_;
  std::size_t unreadLines_ = 0;
};

std::string textOf(MergePlan& plan) {
  std::string text;
  plan.emit([&](std::string_view piece) {
    text += piece;
    return true;
  });
  return text;
}

}  // namespace

std::string formatDatabaseText(const SettingsDatabase& database) { return mergeDatabaseText(database, {}); }

std::string mergeDatabaseText(const SettingsDatabase& database, std::string_view onDisk,
                              DatabaseTextReport* report) {
  RecordsInMemory records(database);
  MergePlan plan(records, records.crcs(), onDisk);
  if (report) report->unreadLines = plan.unreadLines();
  return textOf(plan);
}

namespace {

// The most a store read from the file holds: 24 MiB of records (about 300,000 games without
// patch texts, several times any collection of games), so that a file of any size is read in
// bounded memory. A record counts its fields and twice its patch text (the store keeps a copy
// of each to tell what a build changed in it).
constexpr std::size_t kMostRecordBytes = std::size_t{24} << 20;
std::size_t recordBytesForTests = 0;

std::size_t mostRecordBytes() { return recordBytesForTests != 0 ? recordBytesForTests : kMostRecordBytes; }

std::size_t bytesHeld(const GameSettings& record) {
  return sizeof(GameSettings) + (record.patchText ? 2 * (record.patchText->size() + 64) : 0);
}

// The number of lines of the file, read in blocks.
std::optional<std::uint64_t> countLines(std::FILE* file) {
  std::uint64_t lines = 1;
  char block[1 << 16];
  std::size_t got;
  while ((got = std::fread(block, 1, sizeof block, file)) > 0) {
    lines += static_cast<std::uint64_t>(std::count(block, block + got, '\n'));
  }
  if (std::ferror(file) != 0 || !seekTo(file, 0)) return std::nullopt;
  return lines;
}

}  // namespace

void setDatabaseRecordBytesForTests(std::size_t bytes) { recordBytesForTests = bytes; }

Status loadDatabaseFile(SettingsDatabase& database, const std::string& path, DatabaseTextReport* report) {
  const OpenedFile file = openIfPresent(path);
  if (!file.status) return file.status;
  if (!file.file) {
    if (report) *report = DatabaseTextReport{};
    return Status::success();
  }
  return loadDatabaseStream(database, file.file.get(), path, report);
}

Status loadDatabaseStream(SettingsDatabase& database, std::FILE* opened, const std::string& path,
                          DatabaseTextReport* report) {
  // Read as a stream, each line within a bound, and no more records than a store may hold.
  DatabaseTextReport read;
  const bool empty = database.size() == 0;
  std::vector<GameSettings> records;
  if (opened) {
    errno = 0;
    const auto lines = countLines(opened);
    if (!lines) return readFailure(path);
    std::size_t held = 0;
    // Read in one block and sorted once: a large file costs little more than its records.
    if (empty)
      records.reserve(static_cast<std::size_t>(
          std::min<std::uint64_t>(*lines, mostRecordBytes() / sizeof(GameSettings))));
    LineReader reader(opened);
    std::string_view line, body;
    std::uint64_t offset = 0;
    while (reader.next(line, body, offset)) {
      bool utf8 = false;
      std::optional<GameSettings> record = reader.tooLong() ? std::nullopt : parseLine(line, &utf8);
      if (!record) {
        if (reader.tooLong() || !isBlank(body)) {
          if (read.unreadLines++ == 0) read.firstUnreadLine = reader.lineNumber();
        }
        continue;
      }
      if (held + bytesHeld(*record) > mostRecordBytes()) {
        if (read.recordsNotRead++ == 0) read.firstRecordNotRead = reader.lineNumber();
        continue;
      }
      held += bytesHeld(*record);
      read.utf8Titles += utf8;
      if (empty) {
        records.push_back(std::move(*record));
      } else {
        database.storeCopy(*record);
      }
    }
    if (reader.failed()) return readFailure(path);
  }
  if (empty) database.adoptRecords(std::move(records));
  if (read.recordsNotRead > 0) database.markPartial();
  if (report) *report = read;
  return Status::success();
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

std::string describeUnreadLines(const std::string& path, std::size_t count, std::uint64_t firstLine) {
  std::string where;
  if (firstLine != 0) {
    where = (count == 1 ? " (line " : " (the first is line ") + std::to_string(firstLine) + ")";
  }
  return std::to_string(count) + (count == 1 ? " line of " : " lines of ") + path + where +
         " cannot be read as games and will not be kept in it. The file as it is now will be "
         "copied whole to " +
         databaseBackupPath(path) + " when the settings are next saved.";
}

std::string describeUtf8Titles(const std::string& path, std::size_t count) {
  const bool one = count == 1;
  return std::to_string(count) + (one ? " title in " : " titles in ") + path + (one ? " is" : " are") +
         " written in UTF-8 (as an editor that saves UTF-8 writes them) and " + (one ? "was" : "were") +
         " read as such. Titles are kept in Latin-1: they are written so when the file is next "
         "saved.";
}

std::string describeRecordsNotRead(const std::string& path, const DatabaseTextReport& report) {
  return path + " holds more games than are read at once: " + std::to_string(report.recordsNotRead) +
         (report.recordsNotRead == 1 ? " game" : " games") + " from line " +
         std::to_string(report.firstRecordNotRead) +
         " on are not read. Such a game is built with default settings, and its line is kept as it is.";
}

std::string describeDatabaseReport(const std::string& path, const DatabaseTextReport& report) {
  std::string text;
  if (report.unreadLines > 0) text = describeUnreadLines(path, report.unreadLines, report.firstUnreadLine);
  if (report.recordsNotRead > 0) text += (text.empty() ? "" : "\n") + describeRecordsNotRead(path, report);
  return text;
}

namespace database_lines {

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

}  // namespace database_lines

namespace {

// saveDatabaseFile's work, through the save's handle and under its lock: the file as it is now,
// read through that handle (another program may have added games since this one read it),
// merged with the records as take says.
Status saveThrough(DatabaseSave& save, const SettingsDatabase& database,
                   const DatabaseRecordChoice& take = {}) {
  std::vector<const GameSettings*> records;
  records.reserve(database.size());
  database.enumerate([&](const GameSettings& record) { records.push_back(&record); });
  const DatabaseRecordChoice always = [](const GameSettings&, bool) { return true; };
  return saveRecordsStreamed(records, save, take ? take : always);
}

}  // namespace

Status saveDatabaseFile(const SettingsDatabase& database, const std::string& path, const DirectoryLock* held,
                        const ProtectedFiles* kept, const InputFiles& inputs) {
  DatabaseSave save(path, kept, inputs);
  if (Status begun = save.begin(held); !begun) return begun;
  return saveThrough(save, database);
}

Status saveDatabaseChanges(SettingsDatabase& database, const std::string& path, const DirectoryLock* held,
                           const ProtectedFiles* kept, const InputFiles& inputs) {
  DatabaseSave save(path, kept, inputs);
  if (Status begun = save.begin(held); !begun) return begun;
  // A store read without some of the file's records made its record of such a game anew: the
  // file's line stays.
  const auto take = [&](const GameSettings& record, bool inFile) {
    return !inFile || !database.partial() || database.readFromFile(record.crc);
  };
  Status saved = saveThrough(save, database.changes(), take);
  if (saved) database.markUnchanged();
  return saved;
}

Status updateDatabaseFile(const std::string& path, const DatabaseUpdate& update, const ProtectedFiles* kept,
                          const InputFiles& inputs) {
  DatabaseSave save(path, kept, inputs);
  if (Status begun = save.begin(nullptr); !begun) return begun;
  // The file read through the save's handle, as a stream within the store's bounds.
  OutputSet::CurrentFile onDisk = save.current();
  if (!onDisk.status) return onDisk.status;
  SettingsDatabase current;
  if (onDisk.file) {
    if (Status loaded = loadDatabaseStream(current, onDisk.file.get(), path, nullptr); !loaded) return loaded;
  }
  SettingsDatabase changes;
  update(current, changes);
  return saveThrough(save, changes);
}

}  // namespace tarvos
