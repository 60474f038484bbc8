#pragma once
// Reading a patch's bytes in order, every step checked against its end: what the IPS, UPS and
// BPS readers share.
#include <cstdint>
#include <span>

namespace tarvos {

class PatchCursor {
public:
  // Reads up to end (an offset within patch: the checksums at the end are no actions).
  PatchCursor(std::span<const std::uint8_t> patch, std::size_t start, std::size_t end)
      : patch_(patch), at_(start), end_(end) {}

  std::size_t position() const { return at_; }
  std::size_t left() const { return end_ - at_; }
  bool atEnd() const { return at_ >= end_; }

  bool byte(std::uint8_t& value) {
    if (at_ >= end_) return false;
    value = patch_[at_++];
    return true;
  }

  // count bytes in big-endian order (IPS's offsets and lengths).
  bool bigEndian(int count, std::uint32_t& value) {
    if (left() < static_cast<std::size_t>(count)) return false;
    value = 0;
    for (int i = 0; i < count; ++i) value = value << 8 | patch_[at_++];
    return true;
  }

  // count bytes, handed out as a span, or false when fewer are left.
  bool bytes(std::size_t count, std::span<const std::uint8_t>& out) {
    if (left() < count) return false;
    out = patch_.subspan(at_, count);
    at_ += count;
    return true;
  }

  // UPS's and BPS's numbers: 7 bits a byte, least significant first, the top bit set on the
  // last byte, and each byte after the first adding one more of its unit (so every number has
  // one spelling). Gives Number::Overflow for a number beyond 2^56, which nothing real needs.
  enum class Number { Ok, CutShort, Overflow };
  Number number(std::uint64_t& value) {
    value = 0;
    std::uint64_t shift = 1;
    for (;;) {
      std::uint8_t x = 0;
      if (!byte(x)) return Number::CutShort;
      value += (x & 0x7Fu) * shift;
      if (x & 0x80u) return Number::Ok;
      if (shift > (std::uint64_t{1} << 49)) return Number::Overflow;
      shift <<= 7;
      value += shift;
    }
  }

private:
  std::span<const std::uint8_t> patch_;
  std::size_t at_;
  std::size_t end_;
};

// The little-endian 32-bit number at at (a checksum at the end of a UPS or BPS).
inline std::uint32_t patchWord(std::span<const std::uint8_t> patch, std::size_t at) {
  return static_cast<std::uint32_t>(patch[at]) | static_cast<std::uint32_t>(patch[at + 1]) << 8 |
         static_cast<std::uint32_t>(patch[at + 2]) << 16 | static_cast<std::uint32_t>(patch[at + 3]) << 24;
}

}  // namespace tarvos
