#pragma once
// Writes small IPS, UPS and BPS patches byte by byte as their formats lay them out, for tests
// that need a patch made to order (a damaged one included).
#include <cstdint>
#include <string>
#include <vector>

#include "core/rom_file.h"

namespace tarvos::test {

using PatchBytes = std::vector<std::uint8_t>;

// UPS's and BPS's numbers: 7 bits a byte, the top bit on the last, each further byte adding one.
inline void putNumber(PatchBytes& out, std::uint64_t value) {
  for (;;) {
    const std::uint8_t low = value & 0x7F;
    value >>= 7;
    if (value == 0) {
      out.push_back(low | 0x80);
      return;
    }
    out.push_back(low);
    --value;
  }
}

inline void putWord(PatchBytes& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The three checksums that end a UPS or BPS: source, target, then the patch's own over all before.
inline void putChecksums(PatchBytes& out, const std::vector<std::uint8_t>& source,
                         const std::vector<std::uint8_t>& target) {
  putWord(out, crc32(source.data(), source.size()));
  putWord(out, crc32(target.data(), target.size()));
  putWord(out, crc32(out.data(), out.size()));
}

struct IpsRecord {
  std::uint32_t offset;
  std::vector<std::uint8_t> bytes;  // empty: a run of count times fill
  std::uint16_t count = 0;
  std::uint8_t fill = 0;
};

inline PatchBytes ipsPatch(const std::vector<IpsRecord>& records, int truncateTo = -1) {
  PatchBytes out = {'P', 'A', 'T', 'C', 'H'};
  for (const IpsRecord& r : records) {
    out.push_back(static_cast<std::uint8_t>(r.offset >> 16));
    out.push_back(static_cast<std::uint8_t>(r.offset >> 8));
    out.push_back(static_cast<std::uint8_t>(r.offset));
    const std::size_t length = r.bytes.size();
    out.push_back(static_cast<std::uint8_t>(length >> 8));
    out.push_back(static_cast<std::uint8_t>(length));
    if (length == 0) {
      out.push_back(static_cast<std::uint8_t>(r.count >> 8));
      out.push_back(static_cast<std::uint8_t>(r.count));
      out.push_back(r.fill);
    } else {
      out.insert(out.end(), r.bytes.begin(), r.bytes.end());
    }
  }
  out.insert(out.end(), {'E', 'O', 'F'});
  if (truncateTo >= 0) {
    out.push_back(static_cast<std::uint8_t>(truncateTo >> 16));
    out.push_back(static_cast<std::uint8_t>(truncateTo >> 8));
    out.push_back(static_cast<std::uint8_t>(truncateTo));
  }
  return out;
}

// A UPS patch from source to target: one hunk per run of differing bytes, over the longer of
// the two (bytes past an end count as zero).
inline PatchBytes upsPatch(const std::vector<std::uint8_t>& source, const std::vector<std::uint8_t>& target) {
  PatchBytes out = {'U', 'P', 'S', '1'};
  putNumber(out, source.size());
  putNumber(out, target.size());
  const std::size_t reach = std::max(source.size(), target.size());
  const auto at = [](const std::vector<std::uint8_t>& v, std::size_t i) -> std::uint8_t {
    return i < v.size() ? v[i] : 0;
  };
  std::size_t last = 0;
  for (std::size_t i = 0; i < reach;) {
    if (at(source, i) == at(target, i)) {
      ++i;
      continue;
    }
    putNumber(out, i - last);
    while (i < reach && at(source, i) != at(target, i)) {
      out.push_back(at(source, i) ^ at(target, i));
      ++i;
    }
    out.push_back(0);
    ++i;
    last = i;
  }
  putChecksums(out, source, target);
  return out;
}

// BPS actions, as written: kind 0 SourceRead, 1 TargetRead (bytes), 2 SourceCopy and 3
// TargetCopy (a signed move of the relative offset).
struct BpsAction {
  int kind;
  std::uint64_t length;
  std::vector<std::uint8_t> bytes = {};
  std::int64_t move = 0;
};

inline PatchBytes bpsPatch(std::uint64_t sourceSize, std::uint64_t targetSize,
                           const std::vector<BpsAction>& actions, const std::vector<std::uint8_t>& source,
                           const std::vector<std::uint8_t>& target, const std::string& metadata = {}) {
  PatchBytes out = {'B', 'P', 'S', '1'};
  putNumber(out, sourceSize);
  putNumber(out, targetSize);
  putNumber(out, metadata.size());
  out.insert(out.end(), metadata.begin(), metadata.end());
  for (const BpsAction& a : actions) {
    putNumber(out, ((a.length - 1) << 2) | static_cast<std::uint64_t>(a.kind));
    if (a.kind == 1) out.insert(out.end(), a.bytes.begin(), a.bytes.end());
    if (a.kind >= 2) {
      const std::uint64_t magnitude = static_cast<std::uint64_t>(a.move < 0 ? -a.move : a.move);
      putNumber(out, magnitude << 1 | (a.move < 0 ? 1 : 0));
    }
  }
  putChecksums(out, source, target);
  return out;
}

}  // namespace tarvos::test
