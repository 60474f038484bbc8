#include "line_reader.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace tarvos::database_lines {
Status cannotRead(const std::string& path, const std::string& reason) {
  return Status::failure("Can't read " + path + ": " + reason + ".");
}

OpenedFile openIfPresent(const std::string& path) {
  OpenedFile result;
  // Only a file that is not there is missing; a folder in the path that is a file is a fault.
  std::error_code error;
  (void)fileStatus(path, error);
  if (error == std::errc::no_such_file_or_directory) return result;
  if (error) {
    result.status = cannotRead(path, error.message());
    return result;
  }
  // Opened without waiting: a pipe would block and a device might never end.
  OpenedForReading opened = openForReading(path);
  if (opened.file) {
    result.file = std::move(opened.file);
  } else if (opened.error == 0 || refineOpenError(path, opened.error) != ENOENT) {
    result.status = cannotRead(path, opened.reason);
  }
  return result;
}

Status readFailure(const std::string& path) {
  return cannotRead(path, errno != 0 ? std::strerror(errno) : "read error");
}

bool LineReader::next(std::string_view& line, std::string_view& body, std::uint64_t& offset) {
  for (;;) {
    const std::size_t feed = buffer_.find('\n', at_);
    if (feed == std::string::npos && !ended_) {
      // More than the longest line and its CR, with no end in sight: the line is passed over
      // block by block, never held.
      if (buffer_.size() - at_ > kLongestLine + 1) {
        if (!skipping_) skippedStart_ = base_ + at_;
        skipping_ = true;
        at_ = buffer_.size();
      }
      fill();
      continue;
    }
    const bool hasBreak = feed != std::string::npos;
    const std::size_t end = hasBreak ? feed : buffer_.size();
    if (skipping_) {
      skipping_ = false;
      offset = skippedStart_;
    } else {
      if (at_ >= buffer_.size()) return false;
      offset = base_ + at_;
    }
    body = std::string_view(buffer_).substr(at_, end - at_);
    if (!body.empty() && body.back() == '\r') body.remove_suffix(1);
    tooLong_ = offset != base_ + at_ || body.size() > kLongestLine;
    if (tooLong_) body = {};
    line_.assign(body);
    if (hasBreak && !tooLong_) line_ += '\n';
    // body stays in buffer_, which only fill changes.
    line = line_;
    at_ = hasBreak ? feed + 1 : buffer_.size();
    ++number_;
    return true;
  }
}

void LineReader::fill() {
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

}  // namespace tarvos::database_lines
