#pragma once
// Sorts more entries than memory should hold. Entries (of a fixed size, copied as bytes) are
// gathered into a run of bounded size; a full run is sorted and written to an anonymous
// temporary file, and the runs are then read back merged, in order, as often as needed. As long
// as every entry fits into one run nothing is written: the run is sorted where it is.
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <queue>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "files/anonymous_file.h"
#include "files/status.h"

namespace tarvos {

// The bytes of entries a run holds in memory (8 MiB), unless a test set it smaller.
std::size_t externalSortRunBytes();
// For tests only: runs of at most bytes (at least one entry each); 0 puts the default back.
void setExternalSortRunBytesForTests(std::size_t bytes);

template <typename Entry, typename Less>
class ExternalSort {
  static_assert(std::is_trivially_copyable_v<Entry>, "entries are written and read as bytes");

public:
  explicit ExternalSort(Less less = Less{})
      : less_(std::move(less)),
        runEntries_(std::max<std::size_t>(1, externalSortRunBytes() / sizeof(Entry))) {}

  ExternalSort(const ExternalSort&) = delete;
  ExternalSort& operator=(const ExternalSort&) = delete;

  // Adds an entry; a full run goes to the temporary file. Fails when it cannot be written.
  Status add(const Entry& entry) {
    if (!status_) return status_;
    if (run_.size() == runEntries_ && !spill()) return status_;
    run_.push_back(entry);
    ++count_;
    return Status::success();
  }

  // Ends the adding: the last run is sorted (and written, when others were) and reading may
  // begin.
  Status finish() {
    if (status_ && !runs_.empty() && !run_.empty()) spill();
    if (!runs_.empty()) std::vector<Entry>().swap(run_);
    std::sort(run_.begin(), run_.end(), less_);
    return status_;
  }

  std::uint64_t size() const { return count_; }

  // Reading, after finish: rewind puts it at the first entry (before the first next too), next
  // gives each in order, then null (also on a read failure, which status tells). The entry next
  // gives stays valid until the next call.
  void rewind() {
    position_ = 0;
    if (runs_.empty()) return;
    // Each run reads through a block of its own; together they take at most about 4 MiB.
    const std::size_t blockEntries =
        std::clamp<std::size_t>((std::size_t{4} << 20) / runs_.size() / sizeof(Entry), 1,
                                std::max<std::size_t>(1, (std::size_t{64} << 10) / sizeof(Entry)));
    heap_ = Heap(HeapOrder{this});
    for (std::size_t r = 0; r < runs_.size(); ++r) {
      Run& run = runs_[r];
      run.next = run.first;
      run.block.clear();
      run.block.reserve(blockEntries);
      run.at = 0;
      if (refill(run, blockEntries)) heap_.push(r);
    }
  }

  const Entry* next() {
    if (runs_.empty()) return position_ < run_.size() ? &run_[position_++] : nullptr;
    if (heap_.empty() || !status_) return nullptr;
    const std::size_t r = heap_.top();
    heap_.pop();
    Run& run = runs_[r];
    current_ = run.block[run.at++];
    if (run.at < run.block.size() || refill(run, run.block.capacity())) heap_.push(r);
    return &current_;
  }

  const Status& status() const { return status_; }

private:
  // A run in the temporary file: entries first to end, read block by block from next on.
  struct Run {
    std::uint64_t first = 0;
    std::uint64_t end = 0;
    std::uint64_t next = 0;
    std::vector<Entry> block;
    std::size_t at = 0;
  };
  // Orders run numbers by their current entries, smallest on top; of equal entries the earlier
  // run's first.
  struct HeapOrder {
    const ExternalSort* sort;
    bool operator()(std::size_t a, std::size_t b) const {
      const Entry& x = sort->runs_[a].block[sort->runs_[a].at];
      const Entry& y = sort->runs_[b].block[sort->runs_[b].at];
      if (sort->less_(y, x)) return true;
      if (sort->less_(x, y)) return false;
      return a > b;
    }
  };
  using Heap = std::priority_queue<std::size_t, std::vector<std::size_t>, HeapOrder>;

  bool fail(const std::string& reason) {
    if (status_)
      status_ = Status::failure("The temporary file for sorting records cannot be used: " + reason + ".");
    return false;
  }

  bool spill() {
    if (!file_) {
      std::string reason;
      file_ = openAnonymousFile(reason);
      if (!file_) return fail(reason);
    }
    std::sort(run_.begin(), run_.end(), less_);
    const std::uint64_t first = written_;
    if (!seekAnonymousFile(file_.get(), first * sizeof(Entry)) ||
        std::fwrite(run_.data(), sizeof(Entry), run_.size(), file_.get()) != run_.size() ||
        std::fflush(file_.get()) != 0) {
      return fail(std::strerror(errno));
    }
    written_ += run_.size();
    Run run;
    run.first = first;
    run.end = written_;
    runs_.push_back(std::move(run));
    run_.clear();
    return true;
  }

  bool refill(Run& run, std::size_t blockEntries) {
    run.at = 0;
    run.block.clear();
    if (run.next == run.end || !status_) return false;
    const auto entries = static_cast<std::size_t>(std::min<std::uint64_t>(blockEntries, run.end - run.next));
    run.block.resize(entries);
    if (!seekAnonymousFile(file_.get(), run.next * sizeof(Entry)) ||
        std::fread(run.block.data(), sizeof(Entry), entries, file_.get()) != entries) {
      run.block.clear();
      return fail(std::ferror(file_.get()) ? std::strerror(errno) : "it ended early");
    }
    run.next += entries;
    return true;
  }

  Less less_;
  std::size_t runEntries_;
  std::vector<Entry> run_;  // the run being gathered; after finish, all entries when no run was written
  std::vector<Run> runs_;
  AnonymousFile file_;
  std::uint64_t written_ = 0;  // entries in the file
  std::uint64_t count_ = 0;
  std::size_t position_ = 0;
  Heap heap_{HeapOrder{this}};
  Entry current_{};
  Status status_ = Status::success();
};

}  // namespace tarvos
