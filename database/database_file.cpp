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
#include "external_sort.h"

namespace tarvos {
namespace {

// What the head of a line gives: its crc, and where its title field is within the line.
struct LineHead {
  std::uint32_t crc = 0;
  std::size_t titleStart = 0;
  std::size_t titleEnd = 0;  // where the field ends: its '|', the line break or the line's end
  bool hasTitle = false;
};

// The crc of a line as "%x" reads it; none when it has none or it is 0 (no record).
std::optional<LineHead> scanHead(std::string_view line) {
  std::size_t pos = 0;
  const auto crc = scanHex(line, pos);
  if (!crc || *crc == 0) return std::nullopt;
  LineHead head;
  head.crc = *crc;
  head.titleStart = head.titleEnd = pos;
  if (pos < line.size() && line[pos] == '|') {
    head.hasTitle = true;
    head.titleStart = pos + 1;
    head.titleEnd = std::min(line.find_first_of("|\n", head.titleStart), line.size());
  }
  return head;
}

// Scans one line, given with its line break (a single LF) when it had one, as the format
// "%x|%[^|]|%x|%x|%x|%x|%x|%x" does; fields after the first mismatch stay 0. Unlike that
// format, the title never takes the line break, and an empty title field gives an empty title
// with the numbers after it still read. A CR left inside the line is a character of the
// title like any other (setTitle makes it a space).
std::optional<GameSettings> parseLine(std::string_view line) {
  const auto head = scanHead(line);
  if (!head) return std::nullopt;

  GameSettings record;
  record.crc = head->crc;
  std::uint32_t numbers[6] = {};
  if (head->hasTitle) {
    setTitle(record, line.substr(head->titleStart, head->titleEnd - head->titleStart));
    std::size_t pos = head->titleEnd;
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

bool isBlank(std::string_view body) { return body.find_first_not_of(" \t\r\f\v") == std::string_view::npos; }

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

// Titles are ordered as byte strings with A to Z taken as lower case, a title that begins a
// longer one first. A title read from a line of the file counts as setTitle keeps it (up to a
// zero byte, 31 characters, a CR made a space); a record's title counts as it stands.
struct TitleKey {
  std::string_view text;
  bool asRead = false;
};

TitleKey recordKey(const GameSettings& record) { return {titleView(record), false}; }

TitleKey keyOfField(std::string_view field) {
  field = field.substr(0, std::min(field.find('\0'), kTitleMaxLength));
  return {field, true};
}

unsigned char folded(char c, bool asRead) {
  if (asRead && !isTitleSafe(c)) c = ' ';
  const auto byte = static_cast<unsigned char>(c);
  return (byte >= 'A' && byte <= 'Z') ? static_cast<unsigned char>(byte + ('a' - 'A')) : byte;
}

int compareKeys(const TitleKey& a, const TitleKey& b) {
  const std::size_t common = std::min(a.text.size(), b.text.size());
  for (std::size_t i = 0; i < common; ++i) {
    const unsigned char x = folded(a.text[i], a.asRead), y = folded(b.text[i], b.asRead);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.text.size() < b.text.size() ? -1 : (a.text.size() > b.text.size() ? 1 : 0);
}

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

// The records a merge writes, each crc once, sorted by title and then by crc, walked from the
// first each time the text is made.
class RecordWalk {
public:
  virtual ~RecordWalk() = default;
  virtual void rewind() = 0;
  // The next record, valid until the next call; null after the last or on a failure.
  virtual const GameSettings* next() = 0;
  virtual Status status() const { return Status::success(); }
};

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
    std::string piece;
    piece.reserve(kPiece + 512);
    bool taken = true;
    const auto flushFull = [&] {
      if (piece.size() >= kPiece) {
        taken = put(std::string_view(piece));
        piece.clear();
      }
    };
    records_.rewind();
    const GameSettings* record = records_.next();
    // Each kept line, after the records that come before it.
    const auto keep = [&](const KeptLine& line) {
      if (!taken) return;
      const TitleKey key = keptKey(line);
      for (; taken && record && compareKeys(recordKey(*record), key) <= 0; flushFull()) {
        appendLine(piece, *record);
        record = records_.next();
      }
      piece.append(onDisk_.substr(line.offset, line.length));
      piece += "\r\n";
      flushFull();
    };
    if (inFileOrder_) {
      forEachKeptLine(keep);
    } else {
      for (const KeptLine& line : kept_) keep(line);
    }
    for (; taken && record; flushFull()) {
      appendLine(piece, *record);
      record = records_.next();
    }
    return taken && records_.status() && (piece.empty() || put(std::string_view(piece)));
  }

  // Why the records could not all be given, when they could not.
  Status recordsStatus() const { return records_.status(); }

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
  static constexpr std::size_t kPiece = 1 << 16;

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

// A record as the sorting outside memory holds it: the fields of its line, and where the
// image had it.
struct SpilledRecord {
  Title title;
  std::uint32_t crc;
  std::uint32_t flags;
  std::uint32_t evenMoreSettings;
  std::uint32_t scrollAddress1;
  std::uint32_t scrollAddress2;
  std::int32_t scrollScale;
  std::int32_t scrollOffset;
  std::uint32_t order;

  static SpilledRecord of(const GameSettings& record, std::uint32_t order) {
    return {record.title,
            record.crc,
            record.flags,
            record.evenMoreSettings,
            record.scrollAddress1,
            record.scrollAddress2,
            record.scrollScale,
            record.scrollOffset,
            order};
  }
  void toSettings(GameSettings& record) const {
    record.title = title;
    record.crc = crc;
    record.flags = flags;
    record.evenMoreSettings = evenMoreSettings;
    record.scrollAddress1 = scrollAddress1;
    record.scrollAddress2 = scrollAddress2;
    record.scrollScale = scrollScale;
    record.scrollOffset = scrollOffset;
  }
};

struct ByCrcThenOrder {
  bool operator()(const SpilledRecord& a, const SpilledRecord& b) const {
    return a.crc != b.crc ? a.crc < b.crc : a.order < b.order;
  }
};

struct ByTitleThenCrc {
  bool operator()(const SpilledRecord& a, const SpilledRecord& b) const {
    const auto end = [](const Title& title) { return std::find(title.begin(), title.end(), '\0'); };
    const TitleKey x{
        std::string_view(a.title.data(), static_cast<std::size_t>(end(a.title) - a.title.begin())), false};
    const TitleKey y{
        std::string_view(b.title.data(), static_cast<std::size_t>(end(b.title) - b.title.begin())), false};
    const int order = compareKeys(x, y);
    return order != 0 ? order < 0 : a.crc < b.crc;
  }
};

using SpilledRecords = ExternalSort<SpilledRecord, ByTitleThenCrc>;

// The records of a finished SpilledRecords, as a merge writes them.
class SpilledWalk : public RecordWalk {
public:
  explicit SpilledWalk(SpilledRecords& records) : records_(records) {}
  void rewind() override { records_.rewind(); }
  const GameSettings* next() override {
    const SpilledRecord* spilled = records_.next();
    if (!spilled) return nullptr;
    spilled->toSettings(record_);
    return &record_;
  }
  Status status() const override { return records_.status(); }

private:
  SpilledRecords& records_;
  GameSettings record_;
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

// Writes the plan's text over the file. exists: whether there was a file when the plan was
// made; copyOriginal(put) gives put its text as it was then, in pieces.
template <typename Plan, typename CopyOriginal>
Status writePlan(Plan& plan, bool exists, CopyOriginal copyOriginal, const std::string& path,
                 const ProtectedFiles* kept, const InputFiles& inputs) {
  const auto nameOf = [](const std::string& file) {
    const auto parts = splitAtLastSeparator(file);
    return parts ? parts->second : file;
  };
  OutputSet set(kept ? *kept : ownFiles(path));
  for (const auto& [input, what] : inputs) set.addInput(input, what);
  // What cannot be read as a record is kept whole, under a name of its own, in the same step
  // as the file loses it.
  std::optional<std::size_t> copy;
  if (plan.unreadLines() > 0) {
    const std::string copyPath = databaseBackupPath(path);
    copy = set.addTarget(copyPath, OutputSet::Rules{}.replacing(false).keptFile(nameOf(copyPath)));
  }
  // A file that would stay byte for byte as it is is not written again (a rebuild of known
  // games changes nothing in it).
  if (!copy && exists && plan.leavesUnchanged()) return Status::success();
  const std::size_t file = set.addTarget(path, OutputSet::Rules{}.keptFile(nameOf(path)));
  Status written = set.open();
  if (written) {
    if (copy) copyOriginal([&](std::string_view piece) { return set.write(*copy, piece); });
    // The new text goes to the temporary file as it is merged; a write that fails stops it,
    // and the commit reports the failure with nothing put in place.
    plan.emit([&](std::string_view piece) { return set.write(file, piece); });
    // Records that could not be read back leave the file as it is.
    written = plan.recordsStatus();
    if (written) written = set.commit();
  }
  if (!written && copy) {
    return Status::failure(written.message() + " " + path +
                           " holds lines that cannot be read and was left as it is.");
  }
  return written;
}

// saveDatabaseFile's work, under the lock its caller holds.
Status saveUnderLock(const SettingsDatabase& database, const std::string& path, const ProtectedFiles* kept,
                     const InputFiles& inputs) {
  // The file as it is now: another program may have added games since this one read it.
  const FileText onDisk = readFileIfPresent(path);
  if (!onDisk.status) return onDisk.status;
  const std::string_view current = onDisk.text ? std::string_view(*onDisk.text) : std::string_view();
  RecordsInMemory records(database);
  MergePlan plan(records, records.crcs(), current);
  return writePlan(
      plan, onDisk.text.has_value(), [&](const auto& put) { return put(current); }, path, kept, inputs);
}

}  // namespace

Status saveDatabaseFile(const SettingsDatabase& database, const std::string& path, const DirectoryLock* held,
                        const ProtectedFiles* kept, const InputFiles& inputs) {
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

namespace {

// A file opened for reading when it is there, with the checks readFileIfPresent makes.
struct OpenedFile {
  Status status = Status::success();
  FilePtr file;  // null when there is no file
};

Status cannotRead(const std::string& path, const std::string& reason) {
  return Status::failure("Can't read " + path + ": " + reason + ".");
}

OpenedFile openIfPresent(const std::string& path) {
  OpenedFile result;
  std::error_code error;
  const auto status = fileStatus(path, error);
  if (error == std::errc::no_such_file_or_directory) return result;
  if (error) {
    result.status = cannotRead(path, error.message());
  } else if (!std::filesystem::is_regular_file(status)) {
    // A pipe would block and a device might never end.
    result.status = cannotRead(path, openFailureReason(path, 0));
  } else {
    errno = 0;
    result.file = openFile(path, "rb");
    if (!result.file && refineOpenError(path, errno) != ENOENT) {
      result.status = cannotRead(path, openFailureReason(path, errno));
    }
  }
  return result;
}

Status readFailure(const std::string& path) {
  return cannotRead(path, errno != 0 ? std::strerror(errno) : "read error");
}

// Gives a file's lines one by one as forEachLine gives a text's, reading it in blocks: only the
// line at hand and a block are held.
class LineReader {
public:
  explicit LineReader(std::FILE* file) : file_(file) {}

  // line with a single LF as its break when it had one, body without any break, offset where
  // body starts in the file; false after the last line or on a read failure (failed).
  bool next(std::string_view& line, std::string_view& body, std::uint64_t& offset) {
    for (;;) {
      const std::size_t feed = buffer_.find('\n', at_);
      if (feed == std::string::npos && !ended_) {
        fill();
        continue;
      }
      if (at_ >= buffer_.size()) return false;
      const bool hasBreak = feed != std::string::npos;
      const std::size_t end = hasBreak ? feed : buffer_.size();
      offset = base_ + at_;
      body = std::string_view(buffer_).substr(at_, end - at_);
      if (!body.empty() && body.back() == '\r') body.remove_suffix(1);
      line_.assign(body);
      if (hasBreak) line_ += '\n';
      // body stays in buffer_, which only fill changes.
      line = line_;
      at_ = hasBreak ? feed + 1 : buffer_.size();
      return true;
    }
  }

  bool failed() const { return failed_; }

private:
  void fill() {
    buffer_.erase(0, at_);
    base_ += at_;
    at_ = 0;
    char block[1 << 16];
    errno = 0;
    const std::size_t got = std::fread(block, 1, sizeof block, file_);
    buffer_.append(block, got);
    if (got < sizeof block) {
      ended_ = true;
      failed_ = std::ferror(file_) != 0;
    }
  }

  std::FILE* file_;
  std::string buffer_;
  std::size_t at_ = 0;
  std::uint64_t base_ = 0;  // where buffer_ starts in the file
  std::string line_;
  bool ended_ = false;
  bool failed_ = false;
};

// Gives put the file's text from its start in pieces; false when a read fails or put refuses.
template <typename Put>
bool copyWhole(std::FILE* file, const Put& put) {
  if (!seekTo(file, 0)) return false;
  char block[1 << 16];
  std::size_t got;
  while ((got = std::fread(block, 1, sizeof block, file)) > 0) {
    if (!put(std::string_view(block, got))) return false;
  }
  return std::ferror(file) == 0;
}

// A line of the file on disk as the sorting outside memory holds it: its crc, where it is, and
// its title field as far as its key reads it.
struct SpilledLine {
  Title title;
  std::uint8_t titleLength;
  std::uint32_t crc;
  std::uint64_t offset;  // of its body in the file
  std::uint64_t length;  // without its line break

  static SpilledLine of(const LineHead& head, std::string_view line, std::string_view body,
                        std::uint64_t offset) {
    SpilledLine spilled{};
    const std::string_view field =
        line.substr(head.titleStart, std::min(head.titleEnd - head.titleStart, kTitleSize));
    std::copy(field.begin(), field.end(), spilled.title.begin());
    spilled.titleLength = static_cast<std::uint8_t>(field.size());
    spilled.crc = head.crc;
    spilled.offset = offset;
    spilled.length = body.size();
    return spilled;
  }
  TitleKey key() const { return keyOfField(std::string_view(title.data(), titleLength)); }
};

struct LineByCrcThenPlace {
  bool operator()(const SpilledLine& a, const SpilledLine& b) const {
    return a.crc != b.crc ? a.crc < b.crc : a.offset < b.offset;
  }
};

struct LineByTitleThenCrc {
  bool operator()(const SpilledLine& a, const SpilledLine& b) const {
    const int order = compareKeys(a.key(), b.key());
    return order != 0 ? order < 0 : a.crc < b.crc;
  }
};

using SpilledLines = ExternalSort<SpilledLine, LineByCrcThenPlace>;
using KeptLines = ExternalSort<SpilledLine, LineByTitleThenCrc>;

using DroppedLines = ExternalSort<std::uint64_t, std::less<std::uint64_t>>;

// The lines of the file a merge keeps, by title and then crc, each with its text. When the
// file's lines are in that order already (a file this program wrote), they are read straight
// from the file, passing over those dropped (by where they start); else they come from a sort
// outside memory, each read again from where it is in the file.
class KeptLineSource {
public:
  KeptLineSource(KeptLines* sorted, DroppedLines* dropped, std::FILE* file, const std::string& path)
      : sorted_(sorted), dropped_(dropped), file_(file), path_(path) {}

  void rewind() {
    position_ = std::nullopt;
    if (!file_) return;
    if (sorted_) {
      sorted_->rewind();
      return;
    }
    if (!seekTo(file_, 0)) status_ = readFailure(path_);
    reader_.emplace(file_);
    dropped_->rewind();
    nextDropped_ = dropped_->next();
  }

  // The next line and its body in text; false after the last or on a failure (status).
  bool next(SpilledLine& line, std::string& text) {
    if (!file_ || !status_) return false;
    if (sorted_) {
      const SpilledLine* kept = sorted_->next();
      if (!kept) return false;
      line = *kept;
      return read(line, text);
    }
    std::string_view whole, body;
    std::uint64_t offset = 0;
    while (reader_->next(whole, body, offset)) {
      const auto head = scanHead(whole);
      if (!head) continue;
      while (nextDropped_ && *nextDropped_ < offset) nextDropped_ = dropped_->next();
      if (nextDropped_ && *nextDropped_ == offset) continue;
      line = SpilledLine::of(*head, whole, body, offset);
      text.assign(body);
      return true;
    }
    if (reader_->failed()) status_ = readFailure(path_);
    return false;
  }

  Status status() const {
    if (!status_) return status_;
    return sorted_ ? sorted_->status() : dropped_->status();
  }

private:
  // The line's body, read from the file; reading goes on where the last line ended when it can.
  bool read(const SpilledLine& line, std::string& text) {
    if (position_ != line.offset && !seekTo(file_, line.offset)) {
      status_ = readFailure(path_);
      return false;
    }
    text.resize(static_cast<std::size_t>(line.length));
    errno = 0;
    if (std::fread(text.data(), 1, text.size(), file_) != text.size()) {
      status_ = readFailure(path_);
      return false;
    }
    position_ = line.offset + line.length;
    return true;
  }

  KeptLines* sorted_;
  DroppedLines* dropped_;
  std::FILE* file_;
  std::string path_;
  std::optional<std::uint64_t> position_;
  std::optional<LineReader> reader_;
  const std::uint64_t* nextDropped_ = nullptr;
  Status status_ = Status::success();
};

// MergePlan's text for a file read as a stream: the records to write and the kept lines, each
// sorted by title and then crc outside memory, a kept line's text read again from the file.
class StreamedPlan {
public:
  StreamedPlan(RecordWalk& records, KeptLineSource& kept, const std::string& path, std::size_t unreadLines)
      : records_(records), kept_(kept), path_(path), unreadLines_(unreadLines) {}

  std::size_t unreadLines() const { return unreadLines_; }

  template <typename Put>
  bool emit(Put put) {
    std::string piece, text;
    piece.reserve(kPiece + 512);
    bool taken = true;
    const auto flushFull = [&] {
      if (piece.size() >= kPiece) {
        taken = put(std::string_view(piece));
        piece.clear();
      }
    };
    records_.rewind();
    kept_.rewind();
    const GameSettings* record = records_.next();
    SpilledLine kept;
    while (taken && kept_.next(kept, text)) {
      for (; taken && record && compareKeys(recordKey(*record), kept.key()) <= 0; flushFull()) {
        appendLine(piece, *record);
        record = records_.next();
      }
      if (!taken) break;
      piece += text;
      piece += "\r\n";
      flushFull();
    }
    for (; taken && record; flushFull()) {
      appendLine(piece, *record);
      record = records_.next();
    }
    return taken && recordsStatus() && (piece.empty() || put(std::string_view(piece)));
  }

  Status recordsStatus() const {
    if (!kept_.status()) return kept_.status();
    return records_.status();
  }

  // Whether the new text would be the file's byte for byte.
  bool leavesUnchanged() {
    OpenedFile again = openIfPresent(path_);
    if (!again.file) return false;
    std::string old;
    bool same = emit([&](std::string_view piece) {
      old.resize(piece.size());
      return std::fread(old.data(), 1, old.size(), again.file.get()) == old.size() && old == piece;
    });
    return same && std::fgetc(again.file.get()) == EOF;
  }

private:
  static constexpr std::size_t kPiece = 1 << 16;

  RecordWalk& records_;
  KeptLineSource& kept_;
  std::string path_;
  std::size_t unreadLines_;
};

}  // namespace

struct ImportedRecords::Runs : ExternalSort<SpilledRecord, ByCrcThenOrder> {};

ImportedRecords::ImportedRecords() : runs_(std::make_unique<Runs>()) {}
ImportedRecords::~ImportedRecords() = default;

Status ImportedRecords::add(const GameSettings& record) {
  // The image's order, to tell which of the games with one crc came first; an image holds
  // fewer than 2^32 games.
  return runs_->add(SpilledRecord::of(record, static_cast<std::uint32_t>(runs_->size())));
}

Status mergeIntoDatabaseFile(const std::string& path, ImportedRecords& records,
                             const DatabaseRecordChoice& take, const ProtectedFiles* kept,
                             const InputFiles& inputs) {
  ImportedRecords::Runs& byCrc = *records.runs_;
  if (Status sorted = byCrc.finish(); !sorted) return sorted;
  DirectoryLock lock(directoryOf(path));
  if (Status locked = lock.acquireFor(path); !locked) return locked;
  // The file is read as a stream, never whole: its lines are sorted outside memory too.
  OpenedFile onDisk = openIfPresent(path);
  if (!onDisk.status) return onDisk.status;
  SpilledLines byCrcOnDisk;
  std::size_t unreadLines = 0;
  // Whether the file's lines are sorted by title and then crc, as this program writes them.
  bool inFileOrder = true;
  if (onDisk.file) {
    LineReader reader(onDisk.file.get());
    std::string_view line, body;
    std::uint64_t offset = 0;
    std::optional<SpilledLine> before;
    while (reader.next(line, body, offset)) {
      if (const auto head = scanHead(line)) {
        const SpilledLine spilled = SpilledLine::of(*head, line, body, offset);
        if (before && !LineByTitleThenCrc()(*before, spilled)) inFileOrder = false;
        before = spilled;
        if (Status added = byCrcOnDisk.add(spilled); !added) return added;
      } else if (!isBlank(body)) {
        ++unreadLines;
      }
    }
    if (reader.failed()) return readFailure(path);
  }
  if (Status sorted = byCrcOnDisk.finish(); !sorted) return sorted;

  // The records and the file's lines side by side in crc order: a record the choice takes
  // goes to the records written, sorted again by title; of a crc whose record is not taken,
  // the file's last line is kept, as the reader would take it.
  // With the file in order, its kept lines are read from it as they stand and those dropped
  // are noted; else the kept ones are sorted.
  SpilledRecords byTitle;
  KeptLines keptByTitle;
  DroppedLines dropped;
  Status status = Status::success();
  const auto keep = [&](const SpilledLine& line) {
    if (!inFileOrder && status) status = keptByTitle.add(line);
  };
  const auto drop = [&](const SpilledLine& line) {
    if (inFileOrder && status) status = dropped.add(line.offset);
  };
  byCrc.rewind();
  byCrcOnDisk.rewind();
  const SpilledLine* fileLine = byCrcOnDisk.next();
  // The last line of the file's next crc (fileLine moves past it; the earlier ones are
  // dropped), or none at the end.
  const auto nextGroup = [&]() -> std::optional<SpilledLine> {
    if (!fileLine) return std::nullopt;
    SpilledLine last = *fileLine;
    while ((fileLine = byCrcOnDisk.next()) && fileLine->crc == last.crc) {
      drop(last);
      last = *fileLine;
    }
    return last;
  };
  std::optional<SpilledLine> group = nextGroup();
  std::optional<std::uint32_t> previous;
  GameSettings record;
  while (const SpilledRecord* spilled = byCrc.next()) {
    if (previous == spilled->crc) continue;  // a later game of the image with the same crc
    previous = spilled->crc;
    for (; status && group && group->crc < spilled->crc; group = nextGroup()) keep(*group);
    const bool known = group && group->crc == spilled->crc;
    spilled->toSettings(record);
    if (take(record, known)) {
      if (status) status = byTitle.add(*spilled);
      if (known) {
        drop(*group);
        group = nextGroup();
      }
    }
    if (!status) return status;
  }
  for (; status && group; group = nextGroup()) keep(*group);
  if (!status) return status;
  if (!byCrc.status()) return byCrc.status();
  if (!byCrcOnDisk.status()) return byCrcOnDisk.status();
  records.runs_.reset();
  if (Status sorted = byTitle.finish(); !sorted) return sorted;
  if (Status sorted = keptByTitle.finish(); !sorted) return sorted;
  if (Status sorted = dropped.finish(); !sorted) return sorted;

  SpilledWalk walk(byTitle);
  KeptLineSource keptLines(inFileOrder ? nullptr : &keptByTitle, &dropped, onDisk.file.get(), path);
  StreamedPlan plan(walk, keptLines, path, unreadLines);
  const auto copyOriginal = [&](const auto& put) {
    OpenedFile again = openIfPresent(path);
    return again.file && copyWhole(again.file.get(), put);
  };
  return writePlan(plan, onDisk.file != nullptr, copyOriginal, path, kept, inputs);
}

}  // namespace tarvos
