#pragma once
// The line format of tarvos.dat, shared by the save of a store (database_file.cpp) and the
// import's streamed merge (database_import.cpp): reading a line, writing one, and the order of
// titles the file is kept in. Internal to the database library.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/game.h"
#include "files/status.h"

namespace tarvos::database_lines {

// What the head of a line gives: its crc, and where its title field is within the line.
struct LineHead {
  std::uint32_t crc = 0;
  std::size_t titleStart = 0;
  std::size_t titleEnd = 0;  // where the field ends: its '|', the line break or the line's end
  bool hasTitle = false;
};

// The crc of a line as "%x" reads it; none when it has none (no record), or when its patch text
// is longer than kLongestPatch (the record could not be read back). A crc read as 0 gives
// none too, as a failed scan would, except in the writer's own form of it: "00000000|" at the
// line's start, so that a game whose data's CRC-32 is 0 reads back as it was saved.
std::optional<LineHead> scanHead(std::string_view line);

// Scans one line, given with its line break (a single LF) when it had one, as the format
// "%x|%[^|]|%x|%x|%x|%x|%x|%x" does; fields after the first mismatch stay 0. Unlike that
// format, the title never takes the line break, and an empty title field gives an empty title
// with the numbers after it still read. A CR left inside the line is a character of the
// title like any other (setTitle makes it a space). Titles are Latin-1; a title field a UTF-8
// editor wrote (see isLatin1WrittenAsUtf8) is read as UTF-8 instead, and fromUtf8, when given,
// is set to whether it was.
std::optional<GameSettings> parseLine(std::string_view line, bool* fromUtf8 = nullptr);

// Whether a title field is UTF-8 holding characters beyond ASCII, every one of them within
// Latin-1: the title as an editor that saves UTF-8 writes a Latin-1 title. Such a field is
// practically never a Latin-1 title of its own ("Ã©" where "é" was meant).
bool isLatin1WrittenAsUtf8(std::string_view field);

// The longest line read, its line break not counted (1 MiB): 64 times the 16 KiB line buffer
// the format was first read with, room for a patch text far longer than any game needs. A
// longer line is not read and counts as a line that cannot be read.
inline constexpr std::size_t kLongestLine = std::size_t{1} << 20;
// The longest patch text a line gives a record: the writer's line of the record (at most 96
// characters before it) is then always one the reader takes.
inline constexpr std::size_t kLongestPatch = kLongestLine - 128;

// Calls visit(line, body) for each line of the text: line with a single LF as its break when
// it had one (as parseLine takes it), body without any break, as it stands in the file. A line
// longer than kLongestLine comes as an empty line with its body, so that it gives no record.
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
    if (body.size() > kLongestLine) {
      line.clear();
    } else {
      line.assign(body);
      if (hasBreak) line += '\n';
    }
    visit(std::string_view(line), body);
    start = hasBreak ? feed + 1 : text.size();
  }
}

bool isBlank(std::string_view body);

// The title's text, up to its terminating zero, without a copy.
std::string_view titleView(const GameSettings& record);

// One line as "%08X|%s|%X|%X|%X|%X|%X|%X%s" formats it, ended by CR LF.
void appendLine(std::string& out, const GameSettings& record);

// Titles are ordered as compareTitles orders them. A title read from a line of the file counts as setTitle
// keeps it (up to a zero byte, 31 characters, a CR made a space); a record's title counts as it stands.
struct TitleKey {
  std::string_view text;
  bool asRead = false;
};

inline TitleKey recordKey(const GameSettings& record) { return {titleView(record), false}; }
TitleKey keyOfField(std::string_view field);
int compareKeys(const TitleKey& a, const TitleKey& b);

// A merge's new text, given to put(std::string_view) in pieces of about 64 KiB as its lines
// are added, so that it is never held whole. Once put refuses a piece, nothing more is given.
template <typename Put>
class TextPieces {
public:
  explicit TextPieces(Put& put) : put_(put) { piece_.reserve(kPiece + 512); }
  bool taken() const { return taken_; }
  void record(const GameSettings& record) {
    appendLine(piece_, record);
    flushFull();
  }
  // A line of the file on disk (without its line break), given a record (scanHead found
  // one): written as the writer writes the record read from it, which is the line as it
  // stands only when that is already in the writer's format.
  void kept(std::string_view body) {
    if (const auto read = parseLine(body)) appendLine(piece_, *read);
    flushFull();
  }
  // Gives the last piece; false when any piece was refused.
  bool finish() { return taken_ && (piece_.empty() || put_(std::string_view(piece_))); }

private:
  static constexpr std::size_t kPiece = 1 << 16;
  void flushFull() {
    if (taken_ && piece_.size() >= kPiece) {
      taken_ = put_(std::string_view(piece_));
      piece_.clear();
    }
  }
  Put& put_;
  std::string piece_;
  bool taken_ = true;
};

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

}  // namespace tarvos::database_lines
