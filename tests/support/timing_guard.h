#pragma once
// The file layer's timing put back when a test ends, for the tests that shorten its waits or
// turn off its syncs.
#include "files/file_layer_timing.h"

namespace tarvos::test {

// Restores the file layer's timing when it goes out of scope.
class TimingGuard {
public:
  TimingGuard() : saved_(fileLayerTiming()) {}
  ~TimingGuard() { fileLayerTiming() = saved_; }
  TimingGuard(const TimingGuard&) = delete;
  TimingGuard& operator=(const TimingGuard&) = delete;

private:
  FileLayerTiming saved_;
};

}  // namespace tarvos::test
