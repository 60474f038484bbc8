/*
 * Drives one mGBA core through its C function table and turns what it draws into pixels a test can
 * compare. The constructor builds, configures and resets the core, or leaves a reason in `error_`.
 * The frame, key and read calls use the core unchecked, so callers look at `error()` first. The
 * core draws each frame into `buffer_`, which `picture()` converts.
 */
#include "handheld_host.h"

#include <cstdarg>
#include <fcntl.h>

#include <mgba/core/core.h>
#include <mgba/core/config.h>
#include <mgba/core/log.h>
#include <mgba/gba/core.h>
#include <mgba-util/vfs.h>

namespace tarvos::test {
namespace {

constexpr unsigned kWidth = 240;
constexpr unsigned kHeight = 160;
constexpr std::uint32_t kDisplayControl = 0x04000000;
constexpr std::uint16_t kForcedBlank = 0x0080;

// mGBA logs every BIOS call and out-of-bounds read; the tests want none of it.
void discard(mLogger*, int, mLogLevel, const char*, va_list) {}
// Static because mGBA keeps the pointer to its default logger beyond the constructor that sets it.
mLogger quietLogger = {discard, nullptr};

}  // namespace

HandheldHost::HandheldHost(const std::string& imagePath) : buffer_(kWidth * kHeight) {
  mLogSetDefaultLogger(&quietLogger);
  core_ = GBACoreCreate();
  if (!core_ || !core_->init(core_)) {
    error_ = "mGBA's core does not start";
    // A null core makes the destructor skip the clean-up of a core that never started.
    core_ = nullptr;
    return;
  }
  mCoreInitConfig(core_, nullptr);
  // No BIOS file: mGBA's own BIOS calls, starting at the cartridge's entry as a BIOS would.
  mCoreConfigSetIntValue(&core_->config, "useBios", 0);
  mCoreConfigSetIntValue(&core_->config, "skipBios", 1);
  core_->loadConfig(core_, &core_->config);
  // The core writes through this pointer from now on, so `buffer_` must keep its size and place.
  core_->setVideoBuffer(core_, buffer_.data(), kWidth);
  VFile* file = VFileOpen(imagePath.c_str(), O_RDONLY);
  if (!file || !core_->loadROM(core_, file)) {
    error_ = "mGBA does not load " + imagePath;
    return;
  }
  core_->reset(core_);
}

HandheldHost::~HandheldHost() {
  if (!core_) return;
  mCoreConfigDeinit(&core_->config);
  core_->deinit(core_);
}

void HandheldHost::runFrame() { core_->runFrame(core_); }

std::uint16_t HandheldHost::read16(std::uint32_t address) {
  return static_cast<std::uint16_t>(core_->busRead16(core_, address));
}

int HandheldHost::runUntilShown(int limit) {
  for (int frames = 1; frames <= limit; ++frames) {
    runFrame();
    if ((read16(kDisplayControl) & kForcedBlank) == 0) {
      runFrame();
      return frames + 1;
    }
  }
  return -1;
}

int HandheldHost::press(HandheldKey key, int limit) {
  std::vector<Rgb> last = picture();
  int lastChange = 0;
  for (int frame = 1; frame <= limit; ++frame) {
    core_->setKeys(core_, frame == 1 ? 1u << key : 0u);
    runFrame();
    std::vector<Rgb> now = picture();
    if (now != last) {
      // Three unchanged frames after a change end the wait: with the last change in frame 3, the
      // loop stops in frame 6 and returns 3. If nothing changes, all `limit` frames run and the
      // result is 0.
      lastChange = frame;
      last = std::move(now);
    } else if (lastChange != 0 && frame - lastChange >= 3) {
      break;
    }
  }
  core_->setKeys(core_, 0);
  return lastChange;
}

std::vector<Rgb> HandheldHost::picture() const {
  std::vector<Rgb> pixels(buffer_.size());
  // mGBA's 32-bit colours: red in the low byte, then green and blue.
  for (std::size_t i = 0; i < buffer_.size(); ++i) {
    pixels[i] = Rgb{static_cast<std::uint8_t>(buffer_[i]), static_cast<std::uint8_t>(buffer_[i] >> 8),
                    static_cast<std::uint8_t>(buffer_[i] >> 16)};
  }
  return pixels;
}

}  // namespace tarvos::test
