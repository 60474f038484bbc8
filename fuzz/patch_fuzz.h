#pragma once
// What the patch format targets share: the input is a patch whose checksums are made right for
// a source of the size its header states, so that the fuzzer reaches the actions instead of
// stopping at the patch's own checksum; the target's checksum is left as the input has it.
#include <cstdint>
#include <vector>

#include "core/patch_formats.h"
#include "core/rom_file.h"
#include "fuzz_support.h"

namespace tarvos::fuzz {

// Small enough that every input runs fast, large enough for every action to matter.
inline constexpr std::uint64_t kFuzzMaxTarget = 1 << 16;

inline void putWord(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Runs a UPS or BPS input; every failure must be a reason, never a touch outside a buffer.
inline void runSizedPatch(const std::uint8_t* data, std::size_t size, PatchFormat format) {
  std::vector<std::uint8_t> patch(data, data + size);
  if (patch.size() < 16) return;
  // The patch's own checksum first, so that its sizes are read.
  putWord(patch, patch.size() - 4, crc32(patch.data(), patch.size() - 4));
  PatchInfo info;
  if (!readPatchInfo(patch, kFuzzMaxTarget, info).ok() || info.format != format) return;
  if (info.sourceSize > kFuzzMaxTarget) return;
  std::vector<std::uint8_t> source(static_cast<std::size_t>(info.sourceSize));
  for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<std::uint8_t>(i * 37 + 11);
  putWord(patch, patch.size() - 12, crc32(source.data(), source.size()));
  putWord(patch, patch.size() - 4, crc32(patch.data(), patch.size() - 4));
  FUZZ_CHECK(readPatchInfo(patch, kFuzzMaxTarget, info).ok());
  std::vector<std::uint8_t> target;
  const Status status = format == PatchFormat::Ups ? applyUps(patch, info, source, target)
                                                   : applyBps(patch, info, source, target);
  FUZZ_CHECK(status.ok() || !status.message().empty());
  if (status.ok()) {
    FUZZ_CHECK(target.size() == info.targetSize);
    FUZZ_CHECK(crc32(target.data(), target.size()) == info.targetCrc);
  }
}

}  // namespace tarvos::fuzz
