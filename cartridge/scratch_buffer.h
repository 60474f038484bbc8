#pragma once
// The one buffer a build reads its blocks into.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarvos {

// Grows to the largest block asked for, never shrinks. Its bytes are not cleared: whoever fills
// it pads what it uses. A block of some megabytes is placed so that Linux can back it with huge
// pages: touching a 4 MiB block page by page for the first time cost more than reading a ROM.
class ScratchBuffer {
public:
  ScratchBuffer() = default;
  ~ScratchBuffer();
  ScratchBuffer(const ScratchBuffer&) = delete;
  ScratchBuffer& operator=(const ScratchBuffer&) = delete;

  // At least size bytes at data(). False when the memory cannot be had.
  bool ensure(std::size_t size);
  std::uint8_t* data() { return block_; }
  std::size_t capacity() const { return capacity_; }
  // A vector instead, for a reader that fills the buffer with a block of its own length (an
  // archive member). Either form gives the other up first, so a build never holds both.
  std::vector<std::uint8_t>& storage();

private:
  void releaseBlock();

  std::uint8_t* block_ = nullptr;
  std::size_t capacity_ = 0;
  std::vector<std::uint8_t> bytes_;
};

}  // namespace tarvos
