/*
 * Recognises a ROM patch by its first bytes and makes the patched ROM from a source, refusing a
 * malformed patch with a reason. For UPS and BPS the order matters: readPatchInfo checks the
 * patch's own checksum and fills a PatchInfo, then applyUps or applyBps takes the same patch with
 * that info, builds the target and ends in checkTarget. IPS carries no sizes or checksums, so
 * applyIps edits the data in place and ipsPatchedSize only measures; both run through walkIps,
 * which does their checking. Variable-length numbers and data bytes are read through a
 * PatchCursor.
 */
#include "core/patch_formats.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "core/patch_reading.h"
#include "core/rom_file.h"

namespace tarvos {
namespace {

constexpr std::array<std::uint8_t, 5> kIpsMagic = {'P', 'A', 'T', 'C', 'H'};
constexpr std::array<std::uint8_t, 4> kUpsMagic = {'U', 'P', 'S', '1'};
constexpr std::array<std::uint8_t, 4> kBpsMagic = {'B', 'P', 'S', '1'};
constexpr std::array<std::uint8_t, 4> kVcdiffMagic = {0xD6, 0xC3, 0xC4, 0x00};
// The source, target and patch checksums that end a UPS or BPS.
constexpr std::size_t kChecksumsSize = 12;

template <std::size_t N>
bool startsWith(std::span<const std::uint8_t> patch, const std::array<std::uint8_t, N>& magic) {
  // The size is tested first because std::equal reads N bytes of the patch whatever its length.
  return patch.size() >= N && std::equal(magic.begin(), magic.end(), patch.begin());
}

std::string hex8(std::uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(value));
  return text;
}

Status damaged(const std::string& why) { return Status::failure("it is damaged: " + why); }
Status cutShort() { return Status::failure("it is cut short"); }
Status tooLarge(std::uint64_t size, std::uint64_t maxTarget) {
  return Status::failure("it would make a ROM of " + std::to_string(size) + " bytes, more than the " +
                         std::to_string(maxTarget) + " bytes a cartridge holds");
}

// Only for a result other than Ok: whatever is not CutShort is reported as an overflow.
Status numberFailure(PatchCursor::Number result, const char* what) {
  if (result == PatchCursor::Number::CutShort) return cutShort();
  return damaged(std::string(what) + " is a number too large for any ROM");
}

// The checksum over the target made, against the one the patch gives.
Status checkTarget(const PatchInfo& info, const std::vector<std::uint8_t>& target) {
  // The patch's own checksum matched before this, so a mismatch points to a source of the right
  // size with other bytes, or to actions that do not make what the patch promises. target keeps
  // the wrong bytes after a failure.
  const std::uint32_t crc = crc32(target.data(), target.size());
  if (crc != info.targetCrc) {
    return damaged("the patched ROM has CRC-32 " + hex8(crc) + ", the patch says " + hex8(info.targetCrc));
  }
  return Status::success();
}

}  // namespace

std::string_view patchFormatName(PatchFormat format) {
  switch (format) {
    case PatchFormat::Ips:
      return "IPS";
    case PatchFormat::Ups:
      return "UPS";
    case PatchFormat::Bps:
      return "BPS";
  }
  return "?";
}

Status readPatchInfo(std::span<const std::uint8_t> patch, std::uint64_t maxTarget, PatchInfo& info) {
  info = PatchInfo{};
  if (startsWith(patch, kIpsMagic)) {
    // Success says only that the mark is there; the records are first looked at in walkIps.
    info.format = PatchFormat::Ips;
    return Status::success();
  }
  if (startsWith(patch, kVcdiffMagic)) {
    return Status::failure(
        "it is an xdelta (VCDIFF) patch, which Tarvos does not apply; patch the ROM with xdelta3 and add the "
        "patched file");
  }
  const bool ups = startsWith(patch, kUpsMagic);
  if (!ups && !startsWith(patch, kBpsMagic)) {
    return Status::failure("it is no patch Tarvos knows (IPS, UPS or BPS start with PATCH, UPS1 or BPS1)");
  }
  info.format = ups ? PatchFormat::Ups : PatchFormat::Bps;
  // The mark and three checksums need 16 bytes. Without this test the subtractions below would
  // wrap around for a shorter patch.
  if (patch.size() < 4 + kChecksumsSize) return cutShort();
  const std::size_t end = patch.size() - kChecksumsSize;
  // This checksum covers everything before it, the other two included. It is compared before any
  // number is read, so damage is reported as damage and not as an odd size.
  const std::uint32_t patchCrc = patchWord(patch, patch.size() - 4);
  if (const std::uint32_t crc = crc32(patch.data(), patch.size() - 4); crc != patchCrc) {
    return damaged("its own CRC-32 is " + hex8(crc) + ", it says " + hex8(patchCrc) +
                   " (a patch cut short or changed)");
  }
  PatchCursor cursor(patch, 4, end);
  if (const auto read = cursor.number(info.sourceSize); read != PatchCursor::Number::Ok) {
    return numberFailure(read, "the source size");
  }
  if (const auto read = cursor.number(info.targetSize); read != PatchCursor::Number::Ok) {
    return numberFailure(read, "the target size");
  }
  // applyUps and applyBps allocate their target from this number with no limit of their own, so it
  // has to be refused here.
  if (info.targetSize > maxTarget) return tooLarge(info.targetSize, maxTarget);
  // In a 100-byte patch end is 88: the source's checksum stands at 88, the target's at 92 and the
  // patch's at 96.
  info.sourceCrc = patchWord(patch, end);
  info.targetCrc = patchWord(patch, end + 4);
  return Status::success();
}

namespace {

// Walks an IPS patch's records, handing each (offset, count, bytes or else a run of fill) to
// record, then applies the truncation to size; size is the data's length as records grow it.
template <typename Record>
Status walkIps(std::span<const std::uint8_t> patch, std::uint64_t& size, std::uint64_t maxTarget,
               Record record) {
  // applyIps and ipsPatchedSize take no PatchInfo, so they may be called without readPatchInfo
  // having seen the mark.
  if (!startsWith(patch, kIpsMagic)) return Status::failure("it is no IPS patch");
  PatchCursor cursor(patch, kIpsMagic.size(), patch.size());
  constexpr std::uint32_t kEndMark = 0x454F46;  // "EOF"
  for (;;) {
    std::uint32_t offset = 0, length = 0;
    if (!cursor.bigEndian(3, offset)) return cutShort();
    // The end mark is read as an offset, so no record can start at 0x454F46 (4542278). It is
    // compared before the length, since none follows it.
    if (offset == kEndMark) break;
    if (!cursor.bigEndian(2, length)) return cutShort();
    std::span<const std::uint8_t> bytes;
    std::uint32_t count = length;
    std::uint8_t fill = 0;
    if (length == 0) {  // a run of one byte
      // After the offset, the bytes 00 00 01 00 FF mean a run: length 0, then a count of 256, then
      // the byte 0xFF to repeat.
      if (!cursor.bigEndian(2, count) || !cursor.byte(fill)) return cutShort();
    } else if (!cursor.bytes(length, bytes)) {
      return cutShort();
    }
    // Tested before record is called, so the callback can grow its data up to end without a check
    // of its own.
    const std::uint64_t end = std::uint64_t{offset} + count;
    if (end > maxTarget) return tooLarge(end, maxTarget);
    size = std::max(size, end);
    record(offset, count, bytes, fill);
  }
  if (cursor.left() == 3) {
    std::uint32_t truncated = 0;
    cursor.bigEndian(3, truncated);
    size = std::min<std::uint64_t>(size, truncated);  // a truncation only shortens
  } else if (!cursor.atEnd()) {
    return damaged(std::to_string(cursor.left()) + " bytes follow its end mark");
  }
  return Status::success();
}

}  // namespace

Status applyIps(std::span<const std::uint8_t> patch, std::vector<std::uint8_t>& data,
                std::uint64_t maxTarget) {
  std::uint64_t size = data.size();
  Status walked = walkIps(
      patch, size, maxTarget,
      [&](std::uint32_t offset, std::uint32_t count, std::span<const std::uint8_t> bytes, std::uint8_t fill) {
        // Past the end, the data grows with zero bytes up to the record.
        if (offset + count > data.size()) data.resize(offset + std::size_t{count}, 0);
        // A record with bytes of its own has at least one, so an empty span means a run.
        if (bytes.empty()) {
          std::fill_n(data.begin() + offset, count, fill);
        } else {
          std::copy(bytes.begin(), bytes.end(), data.begin() + offset);
        }
      });
  // The records have grown data to the longest end they reach, so size is smaller only after a
  // truncation.
  if (walked.ok() && size < data.size()) data.resize(static_cast<std::size_t>(size));
  return walked;
}

Status ipsPatchedSize(std::span<const std::uint8_t> patch, std::uint64_t sourceSize, std::uint64_t maxTarget,
                      std::uint64_t& size) {
  // The callback does nothing, so the length and the failures are those of applyIps. After a
  // failure size holds what the records before it came to.
  size = sourceSize;
  return walkIps(patch, size, maxTarget,
                 [](std::uint32_t, std::uint32_t, std::span<const std::uint8_t>, std::uint8_t) {});
}

Status applyUps(std::span<const std::uint8_t> patch, const PatchInfo& info,
                std::span<const std::uint8_t> source, std::vector<std::uint8_t>& target) {
  if (info.format != PatchFormat::Ups || source.size() != info.sourceSize) {
    return Status::failure("it is not for this ROM");
  }
  const auto targetSize = static_cast<std::size_t>(info.targetSize);
  target.assign(targetSize, 0);
  // Bytes that no hunk touches stay the source's, cut off or followed by zeros to fit the target.
  std::copy_n(source.begin(), std::min(source.size(), targetSize), target.begin());
  // Hunks may reach as far as the longer of the two: a UPS patch can be applied either way, so
  // a patch that shortens its ROM also holds the bytes past the target's end.
  const std::uint64_t reach = std::max(info.sourceSize, info.targetSize);
  PatchCursor cursor(patch, 4, patch.size() - kChecksumsSize);
  std::uint64_t skip = 0;
  // The two sizes.
  cursor.number(skip);
  // readPatchInfo has read both sizes from the same patch, so the results are dropped; the calls
  // only bring the cursor to the first hunk.
  cursor.number(skip);
  std::uint64_t offset = 0;
  while (!cursor.atEnd()) {
    if (const auto read = cursor.number(skip); read != PatchCursor::Number::Ok) {
      return numberFailure(read, "a hunk's offset");
    }
    // The subtraction keeps a huge skip from wrapping a sum. offset can be reach + 1 after a
    // closing zero past the end, where reach - offset would wrap, hence the first test.
    if (offset > reach || skip > reach - offset) return damaged("a hunk starts past the end of the ROM");
    offset += skip;
    for (;;) {
      std::uint8_t x = 0;
      if (!cursor.byte(x)) return cutShort();
      // The zero that ends a hunk may stand just past the end, where it changes nothing.
      if (x == 0) {
        // The closing zero takes up a place as well: a hunk at 10 with three changed bytes leaves
        // offset at 14, and the next skip counts from there.
        ++offset;
        break;
      }
      if (offset >= reach) return damaged("a hunk runs past the end of the ROM");
      // Past the source's end the old byte counts as zero, so the XOR byte itself is what the
      // target gets.
      const std::uint8_t from = offset < source.size() ? source[static_cast<std::size_t>(offset)] : 0;
      if (offset < targetSize) target[static_cast<std::size_t>(offset)] = static_cast<std::uint8_t>(from ^ x);
      ++offset;
    }
  }
  return checkTarget(info, target);
}

Status applyBps(std::span<const std::uint8_t> patch, const PatchInfo& info,
                std::span<const std::uint8_t> source, std::vector<std::uint8_t>& target) {
  if (info.format != PatchFormat::Bps || source.size() != info.sourceSize) {
    return Status::failure("it is not for this ROM");
  }
  const auto targetSize = static_cast<std::size_t>(info.targetSize);
  target.assign(targetSize, 0);
  PatchCursor cursor(patch, 4, patch.size() - kChecksumsSize);
  std::uint64_t value = 0;
  cursor.number(value);
  cursor.number(value);
  std::uint64_t metadata = 0;
  if (const auto read = cursor.number(metadata); read != PatchCursor::Number::Ok) {
    return numberFailure(read, "the metadata's size");
  }
  std::span<const std::uint8_t> skipped;
  // metadata is compared in 64 bits before the cast, which could drop its high bits where size_t
  // has 32.
  if (metadata > cursor.left() || !cursor.bytes(static_cast<std::size_t>(metadata), skipped))
    return cutShort();
  // out is both the number of bytes written and the place of the next write, and never exceeds
  // targetSize.
  std::size_t out = 0;
  std::uint64_t sourceAt = 0, targetAt = 0;  // the copies' relative offsets
  // A copy's offset moves by a signed distance: its magnitude shifted left once, the sign below.
  const auto move = [&](std::uint64_t& at, std::uint64_t limit, const char* what) -> Status {
    // A delta of 11 moves back by 5, one of 10 moves forward by 5. Landing exactly on limit passes
    // here and is refused by the copies, which have at least one byte to read.
    std::uint64_t delta = 0;
    if (const auto read = cursor.number(delta); read != PatchCursor::Number::Ok)
      return numberFailure(read, what);
    const std::uint64_t distance = delta >> 1;
    if (delta & 1) {
      if (distance > at) return damaged(std::string(what) + " reaches before the start");
      at -= distance;
    } else {
      if (distance > limit - std::min(at, limit)) return damaged(std::string(what) + " reaches past the end");
      at += distance;
    }
    return Status::success();
  };
  while (!cursor.atEnd()) {
    std::uint64_t action = 0;
    if (const auto read = cursor.number(action); read != PatchCursor::Number::Ok) {
      return numberFailure(read, "an action");
    }
    // The low two bits choose the action, the rest is the length less one, so no action is empty:
    // 13 is a TargetRead of 3 + 1 = 4 bytes.
    const std::uint64_t length = (action >> 2) + 1;
    // This one test bounds the writes of all four actions.
    if (length > targetSize - out) return damaged("an action writes past the end of the patched ROM");
    const auto n = static_cast<std::size_t>(length);
    switch (action & 3) {
      case 0:  // SourceRead: the source's bytes at the same offset
        if (out + n > source.size()) return damaged("a source read reaches past the end of the ROM");
        std::copy_n(source.begin() + static_cast<std::ptrdiff_t>(out), n, target.begin() + out);
        break;
      case 1: {  // TargetRead: bytes of the patch
        std::span<const std::uint8_t> bytes;
        if (!cursor.bytes(n, bytes)) return cutShort();
        std::copy(bytes.begin(), bytes.end(), target.begin() + out);
        break;
      }
      case 2:  // SourceCopy: from anywhere in the source
        if (Status moved = move(sourceAt, source.size(), "a source copy"); !moved.ok()) return moved;
        if (sourceAt > source.size() || n > source.size() - sourceAt) {
          return damaged("a source copy reaches past the end of the ROM");
        }
        std::copy_n(source.begin() + static_cast<std::ptrdiff_t>(sourceAt), n, target.begin() + out);
        // The offset is left behind the last byte copied, so a following source copy with distance
        // 0 goes on from there.
        sourceAt += n;
        break;
      default:  // TargetCopy: from what was written already, byte by byte, so it may overlap
        if (Status moved = move(targetAt, out, "a target copy"); !moved.ok()) return moved;
        if (targetAt >= out) return damaged("a target copy reads what is not written yet");
        // With out 1, targetAt 0 and n 3 the first byte is repeated three times, each step reading
        // what the step before wrote. A block copy would pick up the zeros that assign put there.
        for (std::size_t i = 0; i < n; ++i) target[out + i] = target[static_cast<std::size_t>(targetAt) + i];
        targetAt += n;
        break;
    }
    out += n;
  }
  // Actions can stop early without failing a test above; the rest of target would then still be
  // zeros.
  if (out != targetSize) {
    return damaged("its actions make " + std::to_string(out) + " of the " + std::to_string(targetSize) +
                   " bytes");
  }
  return checkTarget(info, target);
}

}  // namespace tarvos
