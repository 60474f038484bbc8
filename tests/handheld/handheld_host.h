#pragma once
// Runs a cartridge image in mGBA (Debian's libmgba) without a BIOS file: frames, keys and the
// picture of the last frame. One host runs one image.
#include <cstdint>
#include <string>
#include <vector>

#include "picture/handheld_colour.h"

struct mCore;

namespace tarvos::test {

// The handheld's keys by their bit in the key register.
enum HandheldKey : int {
  KeyA = 0,
  KeyB = 1,
  KeySelect = 2,
  KeyStart = 3,
  KeyRight = 4,
  KeyLeft = 5,
  KeyUp = 6,
  KeyDown = 7,
  KeyR = 8,
  KeyL = 9
};

class HandheldHost {
public:
  explicit HandheldHost(const std::string& imagePath);
  ~HandheldHost();
  HandheldHost(const HandheldHost&) = delete;
  HandheldHost& operator=(const HandheldHost&) = delete;

  // Empty when the image runs; else why not.
  const std::string& error() const { return error_; }

  void runFrame();
  std::uint16_t read16(std::uint32_t address);
  // Runs frames until the display leaves forced blank, then the frame after that, the first
  // the screen shows whole; the number of frames run, or -1 when it stays blank for `limit`.
  int runUntilShown(int limit);
  // Holds the key for one frame, releases it, and runs until the picture stops changing (at
  // most `limit` frames); the number of frames from the press to the last change.
  int press(HandheldKey key, int limit = 30);
  // The last frame's picture, 240 x 160, rows from the top.
  std::vector<Rgb> picture() const;

private:
  mCore* core_ = nullptr;
  std::vector<std::uint32_t> buffer_;
  std::string error_;
};

}  // namespace tarvos::test
