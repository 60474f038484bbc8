#pragma once
// For the race tests: a thread that swaps two names back and forth (Linux's renameat2 with
// RENAME_EXCHANGE) while a command runs, and the file layer's timing put back when a test ends.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "support/timing_guard.h"

#if defined(__linux__)
#include <fcntl.h>
#include <stdio.h>
#define TARVOS_RENAME_EXCHANGE 1
#endif

namespace tarvos::test {

#ifdef TARVOS_RENAME_EXCHANGE
// Swaps the two names until it goes, resting `pause` between swaps (none: it only yields, so
// that a command running meanwhile still gets a core).
class Swapper {
public:
  Swapper(std::filesystem::path a, std::filesystem::path b, std::chrono::microseconds pause = {})
      : a_(std::move(a)), b_(std::move(b)), pause_(pause), thread_([this] {
          while (!stop_) {
            ::renameat2(AT_FDCWD, a_.c_str(), AT_FDCWD, b_.c_str(), RENAME_EXCHANGE);
            if (pause_.count() > 0) {
              std::this_thread::sleep_for(pause_);
            } else {
              std::this_thread::yield();
            }
          }
        }) {}
  ~Swapper() {
    stop_ = true;
    thread_.join();
  }

private:
  std::filesystem::path a_;
  std::filesystem::path b_;
  std::chrono::microseconds pause_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};
#endif

}  // namespace tarvos::test
