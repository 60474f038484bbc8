#pragma once
// The outcome of an operation that can fail, which the caller must look at: success, or a
// sentence for the user that names the file and the reason. A failure made with cannotWrite keeps the
// file and the reason apart as well, so a caller that words the failure its own way takes them
// from here instead of out of the sentence. A write that fails into a sink which keeps its own
// failure (ByteSink, an OutputSet's target) gives sinkFailed(): the owner of the sink reports
// the sink's failure instead (orSink), which names the file and the system's reason.
#include <string>
#include <utility>

namespace tarvos {

class [[nodiscard]] Status {
public:
  enum class Kind : unsigned char { Success, Failure, SinkFailed };

  static Status success() { return Status(); }
  static Status failure(std::string message) { return Status(std::move(message)); }
  // "Can't write to <file>: <reason>." (reason without its full stop).
  static Status cannotWrite(std::string file, std::string reason) {
    Status status("Can't write to " + file + ": " + reason + ".");
    status.file_ = std::move(file);
    status.reason_ = std::move(reason);
    return status;
  }

  // "<file>: <reason>", for a caller that puts its own words before it ("Can't read ROM ...").
  static Status problemWith(std::string file, std::string reason) {
    Status status(file + ": " + reason);
    status.file_ = std::move(file);
    status.reason_ = std::move(reason);
    return status;
  }

  // A write into a sink failed, and the sink holds the reason.
  static Status sinkFailed() {
    Status status("The output could not be written.");
    status.kind_ = Kind::SinkFailed;
    return status;
  }

  bool ok() const { return kind_ == Kind::Success; }
  Kind kind() const { return kind_; }
  // This failure, or, when it only says that the sink failed, the sink's own failure.
  Status orSink(const Status& sink) const { return kind_ == Kind::SinkFailed && !sink.ok() ? sink : *this; }
  explicit operator bool() const { return ok(); }
  const std::string& message() const { return message_; }
  // The file concerned and why it failed, when the failure was made with them; else empty.
  const std::string& file() const { return file_; }
  const std::string& reason() const { return reason_; }

private:
  Status() = default;
  explicit Status(std::string message) : message_(std::move(message)), kind_(Kind::Failure) {
    if (message_.empty()) message_ = "Unknown error.";
  }
  std::string message_;
  Kind kind_ = Kind::Success;
  std::string file_;
  std::string reason_;
};

}  // namespace tarvos
