#include "parallel_work.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace tarvos {

void forEachIndexInParallel(std::size_t count, std::size_t threads,
                            const std::function<void(std::size_t)>& work) {
  std::atomic<std::size_t> next{0};
  std::mutex failureMutex;
  std::exception_ptr failure;
  // Each thread takes the next index until none is left; after a failure the rest is skipped.
  const auto run = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < count;) {
      try {
        work(i);
      } catch (...) {
        const std::lock_guard<std::mutex> lock(failureMutex);
        if (!failure) failure = std::current_exception();
        next.store(count);
      }
    }
  };
  std::vector<std::thread> helpers;
  const std::size_t wanted = std::min(threads, count);
  for (std::size_t t = 1; t < wanted; ++t) {
    try {
      helpers.emplace_back(run);
    } catch (const std::system_error&) {
      break;  // no more threads to be had: the ones running, this one included, do it all
    }
  }
  run();
  for (std::thread& helper : helpers) helper.join();
  if (failure) std::rethrow_exception(failure);
}

std::size_t threadsForPieces(std::size_t count) {
  constexpr std::size_t kMostThreads = 4;
  constexpr std::size_t kPiecesPerThread = 16;
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  return std::max<std::size_t>(1, std::min({cores, kMostThreads, count / kPiecesPerThread}));
}

struct WorkAhead::Thread {
  std::thread thread;
};

WorkAhead::WorkAhead(std::function<void()> work) : work_(std::move(work)) {
  auto thread = std::make_unique<Thread>();
  try {
    thread->thread = std::thread([this] { run(); });
    thread_ = std::move(thread);
  } catch (const std::system_error&) {
    // No thread to be had: wait() does the work.
  }
}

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
  if (thread_) {
    thread_->thread.join();
    thread_.reset();
  } else if (work_) {
    run();
  }
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

}  // namespace tarvos
