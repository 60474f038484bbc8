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
#include "plan_writer.h"

namespace tarvos {

using namespace database_lines;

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
      if (!scanHead(line) && !isBlank(body)) ++unreadLines_;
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

Status loadDatabaseFile(SettingsDatabase& database, const std::string& path, DatabaseTextReport* report) {
  const FileText file = readFileIfPresent(path);
  DatabaseTextReport read;
  if (database.size() == 0) {
    // Read in one block and sorted once: a large file costs little more than its records.
    std::vector<GameSettings> records;
    if (file.text) {
      const std::string_view text = *file.text;
      records.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
      forEachLine(text, [&](std::string_view line, std::string_view body) {
        if (auto record = parseLine(line)) {
          records.push_back(std::move(*record));
        } else if (!isBlank(body)) {
          ++read.unreadLines;
        }
      });
    }
    database.adoptRecords(std::move(records));
  } else if (file.text) {
    read = readDatabaseText(database, *file.text);
  }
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
         "copied whole to " +
         databaseBackupPath(path) + " when the settings are next saved.";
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

// saveDatabaseFile's work, through the save's handle and under its lock: onDisk is the file as
// it is now, read through that handle (another program may have added games since this one
// read it).
Status saveThrough(DatabaseSave& save, const SettingsDatabase& database, const FileText& onDisk) {
  if (!onDisk.status) return onDisk.status;
  const std::string_view current = onDisk.text ? std::string_view(*onDisk.text) : std::string_view();
  RecordsInMemory records(database);
  MergePlan plan(records, records.crcs(), current);
  return save.write(plan, onDisk.text.has_value(), [&](const auto& put) {
    return put(current) ? Status::success() : Status::failure("Can't copy " + save.path() + ".");
  });
}

}  // namespace

Status saveDatabaseFile(const SettingsDatabase& database, const std::string& path, const DirectoryLock* held,
                        const ProtectedFiles* kept, const InputFiles& inputs) {
  DatabaseSave save(path, kept, inputs);
  if (Status begun = save.begin(held); !begun) return begun;
  return saveThrough(save, database, save.currentText());
}

Status saveDatabaseChanges(SettingsDatabase& database, const std::string& path, const DirectoryLock* held,
                           const ProtectedFiles* kept, const InputFiles& inputs) {
  Status saved = saveDatabaseFile(database.changes(), path, held, kept, inputs);
  if (saved) database.markUnchanged();
  return saved;
}

Status updateDatabaseFile(const std::string& path, const DatabaseUpdate& update, const ProtectedFiles* kept,
                          const InputFiles& inputs) {
  DatabaseSave save(path, kept, inputs);
  if (Status begun = save.begin(nullptr); !begun) return begun;
  const FileText onDisk = save.currentText();
  if (!onDisk.status) return onDisk.status;
  SettingsDatabase current;
  if (onDisk.text) readDatabaseText(current, *onDisk.text);
  SettingsDatabase changes;
  update(current, changes);
  return saveThrough(save, changes, onDisk);
}

}  // namespace tarvos
