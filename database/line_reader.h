#pragma once
// Reading tarvos.dat as a stream, one line at a time, each line within a bound of memory, so
// that a file of any size, line lengths or bytes is read holding one block and one line.
// Internal to the database library.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "files/file.h"
#include "line_format.h"
#include "files/status.h"

namespace tarvos::database_lines {

// A file opened for reading when it is there: a missing file is none, with success; a folder,
// pipe or device (which could block or never end) or a failed open is a failure.
struct OpenedFile {
  Status status = Status::success();
  FilePtr file;  // null when there is no file
};
OpenedFile openIfPresent(const std::string& path);

// "Can't read <path>: <reason>."
Status cannotRead(const std::string& path, const std::string& reason);
// The same with errno's reason when it has one.
Status readFailure(const std::string& path);

// Gives a file's lines one by one as forEachLine gives a text's, reading it in blocks.
class LineReader {
public:
  explicit LineReader(std::FILE* file) : file_(file) {}

  // line with a single LF as its break when it had one, body without any break, offset where
  // body starts in the file; false after the last line or on a read failure (failed). A line
  // longer than kLongestLine comes as tooLong(), its text never held, with line and body empty.
  bool next(std::string_view& line, std::string_view& body, std::uint64_t& offset);

  bool tooLong() const { return tooLong_; }
  // The number of the line last given, from 1.
  std::uint64_t lineNumber() const { return number_; }
  bool failed() const { return failed_; }

private:
  void fill();

  std::FILE* file_;
  std::string buffer_;
  std::size_t at_ = 0;
  std::uint64_t base_ = 0;  // where buffer_ starts in the file
  std::string line_;
  bool ended_ = false;
  bool failed_ = false;
  bool tooLong_ = false;
  bool skipping_ = false;           // within a line too long to hold
  std::uint64_t skippedStart_ = 0;  // where it starts
  std::uint64_t number_ = 0;
};

}  // namespace tarvos::database_lines
