#pragma once
// The outcome of an operation that can fail: empty message for success, otherwise a sentence
// for the user that names the file and the reason.
#include <string>
#include <utility>

namespace tarvos {

class Status {
public:
  static Status success() { return Status(); }
  static Status failure(std::string message) { return Status(std::move(message)); }

  bool ok() const { return message_.empty(); }
  explicit operator bool() const { return ok(); }
  const std::string& message() const { return message_; }

private:
  Status() = default;
  explicit Status(std::string message) : message_(std::move(message)) {
    if (message_.empty()) message_ = "Unknown error.";
  }
  std::string message_;
};

}  // namespace tarvos
