// The work spread over threads, for builds without threads (the web page): every call in order,
// here, and the work ahead done when it is waited for.
#include "parallel_work.h"

#include <utility>

namespace tarvos {

void forEachIndexInParallel(std::size_t count, std::size_t, const std::function<void(std::size_t)>& work) {
  for (std::size_t i = 0; i < count; ++i) work(i);
}

std::size_t threadsForPieces(std::size_t) { return 1; }

struct WorkAhead::Thread {};

WorkAhead::WorkAhead(std::function<void()> work) : work_(std::move(work)) {}

WorkAhead::~WorkAhead() {
  try {
    wait();
  } catch (...) {
    // What the work threw is for wait() to tell; nobody asked for it.
  }
}

void WorkAhead::run() {
  try {
    work_();
  } catch (...) {
    failure_ = std::current_exception();
  }
  work_ = nullptr;
}

void WorkAhead::wait() {
  if (work_) run();
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

}  // namespace tarvos
