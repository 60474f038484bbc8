// The import's merge of an image's records into tarvos.dat, with the records and the file's
// lines sorted outside memory, so that an image or a file of any size takes bounded memory.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "database_file.h"
#include "external_sort.h"
#include "line_format.h"
#include "line_reader.h"
#include "plan_writer.h"
#include "files/directory_lock.h"
#include "files/file.h"
#include "files/native_path.h"
#include "files/path.h"

namespace tarvos {

using namespace database_lines;

namespace {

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

// Gives put the file's text as it is now, read again through the save's handle (the file
// checked); a copy that is not whole is a failure, since the lines it keeps would be lost.
template <typename Put>
Status copyCurrent(const DatabaseSave& save, const Put& put) {
  OutputSet::CurrentFile again = save.current();
  if (!again.status) return again.status;
  if (!again.file) return cannotRead(save.path(), "it is no longer there");
  errno = 0;
  return copyWhole(again.file.get(), put) ? Status::success() : readFailure(save.path());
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
  // file: the file on disk, owned (let go by close()) or, when owner is null, the caller's.
  KeptLineSource(KeptLines* sorted, DroppedLines* dropped, std::FILE* file, FilePtr owner,
                 const std::string& path)
      : sorted_(sorted), dropped_(dropped), owned_(std::move(owner)), file_(file), path_(path) {}

  // Lets go of the file once the text is made: Windows cannot replace a file still open.
  void close() {
    reader_.reset();
    file_ = nullptr;
    owned_.reset();
  }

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
  FilePtr owned_;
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
  // reopen: the file on disk opened again (through the handle it was read through), or null.
  StreamedPlan(RecordWalk& records, KeptLineSource& kept, std::function<FilePtr()> reopen,
               std::size_t unreadLines)
      : records_(records), kept_(kept), reopen_(std::move(reopen)), unreadLines_(unreadLines) {}

  std::size_t unreadLines() const { return unreadLines_; }

  template <typename Put>
  bool emit(Put put) {
    TextPieces<Put> out(put);
    std::string text;
    records_.rewind();
    kept_.rewind();
    const GameSettings* record = records_.next();
    SpilledLine kept;
    while (out.taken() && kept_.next(kept, text)) {
      for (; out.taken() && record && compareKeys(recordKey(*record), kept.key()) <= 0;
           record = records_.next()) {
        out.record(*record);
      }
      if (!out.taken()) break;
      out.kept(text);
    }
    for (; out.taken() && record; record = records_.next()) out.record(*record);
    return out.taken() && recordsStatus() && out.finish();
  }

  void doneReading() { kept_.close(); }

  Status recordsStatus() const {
    if (!kept_.status()) return kept_.status();
    return records_.status();
  }

  // Whether the new text would be the file's byte for byte.
  bool leavesUnchanged() {
    const FilePtr again = reopen_ ? reopen_() : nullptr;
    if (!again) return false;
    std::string old;
    bool same = emit([&](std::string_view piece) {
      old.resize(piece.size());
      return std::fread(old.data(), 1, old.size(), again.get()) == old.size() && old == piece;
    });
    return same && std::fgetc(again.get()) == EOF;
  }

private:
  RecordWalk& records_;
  KeptLineSource& kept_;
  std::function<FilePtr()> reopen_;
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

namespace {

// The lines of the file on disk a merge keeps, sorted by title and then crc (when the file is in
// that order already, read from it as they stand with those dropped passed over).
struct PreparedMerge {
  KeptLines keptByTitle;
  DroppedLines dropped;
  std::size_t unreadLines = 0;
  // Whether the file's lines are sorted by title and then crc, as this program writes them.
  bool inFileOrder = true;
};

// Reads onDisk (null: no file) as a stream and sorts its lines outside memory. nextByCrc()
// gives the records in crc order, each crc once (null after the last): of each crc the record
// is written (given to written, which fails on a failure of its own) when take says so, else
// the file's last line is kept.
template <typename NextByCrc, typename Written>
Status prepareMerge(std::FILE* onDisk, const std::string& path, NextByCrc nextByCrc,
                    const DatabaseRecordChoice& take, Written written, PreparedMerge& merge) {
  SpilledLines byCrcOnDisk;
  if (onDisk) {
    LineReader reader(onDisk);
    std::string_view line, body;
    std::uint64_t offset = 0;
    std::optional<SpilledLine> before;
    while (reader.next(line, body, offset)) {
      if (reader.tooLong()) {
        ++merge.unreadLines;
      } else if (const auto head = scanHead(line)) {
        const SpilledLine spilled = SpilledLine::of(*head, line, body, offset);
        if (before && !LineByTitleThenCrc()(*before, spilled)) merge.inFileOrder = false;
        before = spilled;
        if (Status added = byCrcOnDisk.add(spilled); !added) return added;
      } else if (!isBlank(body)) {
        ++merge.unreadLines;
      }
    }
    if (reader.failed()) return readFailure(path);
  }
  if (Status sorted = byCrcOnDisk.finish(); !sorted) return sorted;

  // The records and the file's lines side by side in crc order: a record the choice takes
  // goes to the records written; of a crc whose record is not taken, the file's last line is
  // kept, as the reader would take it.
  // With the file in order, its kept lines are read from it as they stand and those dropped
  // are noted; else the kept ones are sorted.
  Status status = Status::success();
  const auto keep = [&](const SpilledLine& line) {
    if (!merge.inFileOrder && status) status = merge.keptByTitle.add(line);
  };
  const auto drop = [&](const SpilledLine& line) {
    if (merge.inFileOrder && status) status = merge.dropped.add(line.offset);
  };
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
  while (const GameSettings* record = nextByCrc()) {
    for (; status && group && group->crc < record->crc; group = nextGroup()) keep(*group);
    const bool known = group && group->crc == record->crc;
    if (take(*record, known)) {
      if (status) status = written(*record);
      if (known) {
        drop(*group);
        group = nextGroup();
      }
    }
    if (!status) return status;
  }
  for (; status && group; group = nextGroup()) keep(*group);
  if (!status) return status;
  if (!byCrcOnDisk.status()) return byCrcOnDisk.status();
  if (Status sorted = merge.keptByTitle.finish(); !sorted) return sorted;
  return merge.dropped.finish();
}

// An import's records for prepareMerge: in crc order, of the games with one crc the image's
// first, each sorted again by title into byTitle when it is written.
Status prepareImport(std::FILE* onDisk, const std::string& path, ImportedRecords::Runs& byCrc,
                     const DatabaseRecordChoice& take, SpilledRecords& byTitle, PreparedMerge& merge) {
  byCrc.rewind();
  std::optional<std::uint32_t> previous;
  GameSettings record;
  const auto next = [&]() -> const GameSettings* {
    while (const SpilledRecord* spilled = byCrc.next()) {
      if (previous == spilled->crc) continue;  // a later game of the image with the same crc
      previous = spilled->crc;
      spilled->toSettings(record);
      return &record;
    }
    return nullptr;
  };
  const auto written = [&](const GameSettings& taken) { return byTitle.add(SpilledRecord::of(taken, 0)); };
  if (Status prepared = prepareMerge(onDisk, path, next, take, written, merge); !prepared) return prepared;
  if (!byCrc.status()) return byCrc.status();
  return byTitle.finish();
}

// Records held in memory, sorted by title and then crc.
class RecordPointers : public RecordWalk {
public:
  explicit RecordPointers(std::vector<const GameSettings*> records) : records_(std::move(records)) {
    std::sort(records_.begin(), records_.end(), [](const GameSettings* a, const GameSettings* b) {
      const int order = compareKeys(recordKey(*a), recordKey(*b));
      return order != 0 ? order < 0 : a->crc < b->crc;
    });
  }
  void rewind() override { at_ = 0; }
  const GameSettings* next() override { return at_ < records_.size() ? records_[at_++] : nullptr; }

private:
  std::vector<const GameSettings*> records_;
  std::size_t at_ = 0;
};

}  // namespace

namespace {

// Writes the merge through the save: the records the walk gives beside the lines kept from the
// file on disk, which is read again through the save's handle.
Status writeMerge(DatabaseSave& save, RecordWalk& walk, PreparedMerge& merge, OutputSet::CurrentFile onDisk) {
  const bool exists = onDisk.file != nullptr;
  std::FILE* file = onDisk.file.get();
  KeptLineSource keptLines(merge.inFileOrder ? nullptr : &merge.keptByTitle, &merge.dropped, file,
                           std::move(onDisk.file), save.path());
  StreamedPlan plan(
      walk, keptLines, [&save] { return save.current().file; }, merge.unreadLines);
  return save.write(plan, exists, [&](const auto& put) { return copyCurrent(save, put); });
}

}  // namespace

Status mergeIntoDatabaseFile(const std::string& path, ImportedRecords& records,
                             const DatabaseRecordChoice& take, const ProtectedFiles* kept,
                             const InputFiles& inputs) {
  if (Status sorted = records.runs_->finish(); !sorted) return sorted;
  DatabaseSave save(path, kept, inputs);
  if (Status begun = save.begin(nullptr); !begun) return begun;
  // The file is read as a stream, never whole: its lines are sorted outside memory too.
  OutputSet::CurrentFile onDisk = save.current();
  if (!onDisk.status) return onDisk.status;
  PreparedMerge merge;
  SpilledRecords byTitle;
  if (Status prepared = prepareImport(onDisk.file.get(), path, *records.runs_, take, byTitle, merge);
      !prepared) {
    return prepared;
  }
  records.runs_.reset();

  SpilledWalk walk(byTitle);
  return writeMerge(save, walk, merge, std::move(onDisk));
}

Status mergeIntoDatabaseText(std::FILE* onDisk, const std::string& path, ImportedRecords& records,
                             const DatabaseRecordChoice& take, const DatabaseTextPut& put,
                             DatabaseTextReport* report) {
  if (Status sorted = records.runs_->finish(); !sorted) return sorted;
  PreparedMerge merge;
  SpilledRecords byTitle;
  if (Status prepared = prepareImport(onDisk, path, *records.runs_, take, byTitle, merge); !prepared) {
    return prepared;
  }
  records.runs_.reset();
  if (report) report->unreadLines = merge.unreadLines;
  SpilledWalk walk(byTitle);
  KeptLineSource keptLines(merge.inFileOrder ? nullptr : &merge.keptByTitle, &merge.dropped, onDisk, nullptr,
                           path);
  StreamedPlan plan(walk, keptLines, nullptr, merge.unreadLines);
  const bool taken = plan.emit([&](std::string_view piece) { return put(piece); });
  if (Status read = plan.recordsStatus(); !read) return read;
  return taken ? Status::success() : Status::sinkFailed();
}

namespace database_lines {

Status saveRecordsStreamed(const std::vector<const GameSettings*>& records, DatabaseSave& save,
                           const DatabaseRecordChoice& take) {
  const std::string& path = save.path();
  // The file is read as a stream, never whole, and its lines sorted outside memory where they
  // would not fit: a file of any size takes bounded memory.
  OutputSet::CurrentFile onDisk = save.current();
  if (!onDisk.status) return onDisk.status;
  std::vector<const GameSettings*> byCrc = records;
  std::sort(byCrc.begin(), byCrc.end(),
            [](const GameSettings* a, const GameSettings* b) { return a->crc < b->crc; });
  std::size_t at = 0;
  const auto next = [&]() -> const GameSettings* {
    // Each crc once: a store holds one record of a crc.
    while (at < byCrc.size()) {
      const GameSettings* record = byCrc[at++];
      if (at == byCrc.size() || byCrc[at]->crc != record->crc) return record;
    }
    return nullptr;
  };
  std::vector<const GameSettings*> written;
  const auto write = [&](const GameSettings& record) {
    written.push_back(&record);
    return Status::success();
  };
  PreparedMerge merge;
  if (Status prepared = prepareMerge(onDisk.file.get(), path, next, take, write, merge); !prepared) {
    return prepared;
  }
  std::vector<const GameSettings*>().swap(byCrc);
  RecordPointers walk(std::move(written));
  return writeMerge(save, walk, merge, std::move(onDisk));
}

}  // namespace database_lines

}  // namespace tarvos
