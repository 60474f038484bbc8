// The IPS, UPS and BPS readers: what each action does, and every kind of damage refused with a
// reason instead of touching bytes outside the patch, the source or the target.
#include "core/patch_formats.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rom_image.h"
#include "support/patch_writing.h"

namespace tarvos {
namespace {

using test::BpsAction;
using test::Bytes;
using test::IpsRecord;

// The largest size a patched ROM may have here, 1048576 bytes, handed to readPatchInfo and
// applyIps. Two rows in refusals() lean on it: a UPS header that states kLimit + 1, and an IPS run
// that would end at 0xFFFFFF + 0xFFFF = 16842750.
constexpr std::uint64_t kLimit = 1 << 20;

// Reads the header first, since the format it finds picks the reader, and UPS and BPS need the
// filled info as well. A header that is refused returns before target is touched, so the refusal
// tests see that reason unchanged.
Status applied(const Bytes& patch, const Bytes& source, Bytes& target) {
  PatchInfo info;
  if (Status read = readPatchInfo(patch, kLimit, info); !read.ok()) return read;
  if (info.format == PatchFormat::Ips) {
    // applyIps edits its buffer in place, so the buffer has to start as the source; the other two
    // readers take source and target apart.
    target = source;
    return applyIps(patch, target, kLimit);
  }
  return info.format == PatchFormat::Ups ? applyUps(patch, info, source, target)
                                         : applyBps(patch, info, source, target);
}

TEST(IpsPatch, WritesRecordsRunsGrowsWithZerosAndTruncates) {
  const Bytes source = test::patternBytes(64);
  Bytes expected = source;
  expected[3] = 0xAA;
  expected[4] = 0xBB;
  // The run record {10, {}, 4, 0x77} carries no bytes of its own, only a count and a value, so it
  // fills offsets 10 to 13.
  for (int i = 10; i < 14; ++i) expected[i] = 0x77;
  Bytes data = source;
  ASSERT_TRUE(applyIps(test::ipsPatch({{3, {0xAA, 0xBB}}, {10, {}, 4, 0x77}}), data, kLimit).ok());
  EXPECT_EQ(data, expected);

  // A record past the end grows the data with zero bytes up to it.
  data = source;
  ASSERT_TRUE(applyIps(test::ipsPatch({{70, {0x11}}}), data, kLimit).ok());
  // The 64 bytes become 71: offsets 64 to 69 are the gap of six zeros, and 70 is the byte the
  // record writes.
  ASSERT_EQ(data.size(), 71u);
  EXPECT_EQ(Bytes(data.begin() + 64, data.begin() + 70), Bytes(6, 0));
  EXPECT_EQ(data[70], 0x11);

  // The truncation after the end mark shortens, and never lengthens.
  data = source;
  ASSERT_TRUE(applyIps(test::ipsPatch({{1, {0x01}}}, 32), data, kLimit).ok());
  EXPECT_EQ(data.size(), 32u);
  data = source;
  ASSERT_TRUE(applyIps(test::ipsPatch({}, 100), data, kLimit).ok());
  EXPECT_EQ(data, source);
}

TEST(UpsPatch, MakesTargetsLongerAndShorterWithSourceBytesPastItsEndAsZero) {
  const Bytes source = test::patternBytes(300, 1);
  // Offset 5 changes a byte both files have. Offset 350 lies past the 300 source bytes, so the
  // patch holds 0x42 XOR 0, and only a reader that takes the missing source byte as zero gives
  // 0x42 back.
  Bytes longer = source;
  longer[5] ^= 0xFF;
  longer.resize(400, 0);
  longer[350] = 0x42;
  const Bytes shorter(source.begin(), source.begin() + 100);
  for (const Bytes& target : {longer, shorter}) {
    Bytes made;
    ASSERT_TRUE(applied(test::upsPatch(source, target), source, made).ok());
    EXPECT_EQ(made, target);
  }
}

TEST(BpsPatch, RunsAllFourActionsWithRelativeOffsetsAndOverlappingTargetCopies) {
  const Bytes source = test::patternBytes(32, 7);
  Bytes target;
  target.insert(target.end(), source.begin(), source.begin() + 4);        // SourceRead 4
  target.insert(target.end(), {0xE1, 0xE2});                              // TargetRead 2
  target.insert(target.end(), source.begin() + 20, source.begin() + 24);  // SourceCopy 4 from +20
  target.insert(target.end(), source.begin() + 8, source.begin() + 10);   // SourceCopy 2, back to 8
  // The output stands at 12 when this copy starts at 11, so from its second byte on it reads what
  // it has just written. Copying the six bytes as one block would take offsets 12 to 16 before
  // they are filled; it has to go byte by byte.
  for (int i = 0; i < 6; ++i) target.push_back(target[11]);  // TargetCopy of the byte before it, 6 times
  // Each entry is kind, length, literal bytes and relative offset. The first SourceCopy moves from
  // 0 to 20 and ends at 24, so -16 brings the next one to 8. TargetCopy keeps a position of its
  // own, still 0, so 11 means offset 11.
  const std::vector<BpsAction> actions = {
      {0, 4}, {1, 2, {0xE1, 0xE2}}, {2, 4, {}, 20}, {2, 2, {}, -16}, {3, 6, {}, 11}};
  Bytes made;
  // The metadata lies between the sizes and the first action, so a reader that does not step over
  // it would take its text for actions.
  const Bytes patch = test::bpsPatch(source.size(), target.size(), actions, source, target, "<meta/>");
  ASSERT_TRUE(applied(patch, source, made).ok());
  EXPECT_EQ(made, target);
}

TEST(PatchFormat, IsKnownByItsMagicBytes) {
  PatchInfo info;
  ASSERT_TRUE(readPatchInfo(test::ipsPatch({}), kLimit, info).ok());
  EXPECT_EQ(info.format, PatchFormat::Ips);
  // A known format that cannot be applied is named in the message, while bytes of no patch format,
  // as below, get the general answer.
  const Status xdelta = readPatchInfo(Bytes{0xD6, 0xC3, 0xC4, 0x00, 1, 2, 3}, kLimit, info);
  EXPECT_NE(xdelta.message().find("xdelta"), std::string::npos) << xdelta.message();
  const Status unknown = readPatchInfo(Bytes{'P', 'K', 3, 4}, kLimit, info);
  EXPECT_NE(unknown.message().find("no patch"), std::string::npos) << unknown.message();
}

// One damaged patch with the source it is applied to. The reason is a piece of the expected
// message, not the whole, so wording around it may change without breaking the row.
struct Refusal {
  const char* what;
  Bytes patch;
  Bytes source;
  const char* reason;
};

// GoogleTest finds this by the argument's type and prints the case by its description; without it
// a failure would dump the bytes of the struct.
void PrintTo(const Refusal& r, std::ostream* out) { *out << r.what; }

// The count must not exceed the size, or the unsigned subtraction wraps to a huge length.
Bytes withoutLast(Bytes bytes, std::size_t count) {
  bytes.resize(bytes.size() - count);
  return bytes;
}

// A BPS whose checksums are right but whose actions reach where they must not.
Bytes craftedBps(std::uint64_t sourceSize, std::uint64_t targetSize, const std::vector<BpsAction>& actions) {
  // The checksums are taken over zero bytes, so a row built here has to be applied to a source of
  // zeros, or it would be refused for its checksum before its actions matter.
  return test::bpsPatch(sourceSize, targetSize, actions, Bytes(static_cast<std::size_t>(sourceSize), 0),
                        Bytes(static_cast<std::size_t>(targetSize), 0));
}

std::vector<Refusal> refusals() {
  const Bytes source = test::patternBytes(64, 3);
  Bytes target = source;
  target[9] ^= 1;
  const Bytes ups = test::upsPatch(source, target);
  const Bytes bps = test::bpsPatch(64, 64, {{0, 64}}, source, source);
  Bytes upsBadTarget = ups;
  upsBadTarget[upsBadTarget.size() - 8] ^= 1;  // the target's checksum, then the patch's made right
  {
    // The patch's checksum covers all but its own last four bytes. It is worked out again after
    // the flip and stored lowest byte first, so that the target checksum is what fails and not the
    // patch's own.
    const std::uint32_t crc = crc32(upsBadTarget.data(), upsBadTarget.size() - 4);
    for (int i = 0; i < 4; ++i)
      upsBadTarget[upsBadTarget.size() - 4 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
  }
  Bytes bpsFlipped = bps;
  bpsFlipped[6] ^= 0x10;
  // In these numbers a clear high bit means more bytes follow. Twelve bytes of 0x7F carry 84 bits,
  // more than the 64 that fit, before the first 0x80 ends the number.
  Bytes overflow = {'B', 'P', 'S', '1'};
  for (int i = 0; i < 12; ++i) overflow.push_back(0x7F);
  overflow.push_back(0x80);
  overflow.push_back(0x80);
  overflow.push_back(0x80);
  test::putChecksums(overflow, {}, {});
  // The header states 64 source bytes and one target byte too many. No change blocks follow, so
  // the stated size alone has to bring the refusal.
  Bytes huge = {'U', 'P', 'S', '1'};
  test::putNumber(huge, 64);
  test::putNumber(huge, kLimit + 1);
  test::putChecksums(huge, source, source);
  const Bytes zeros(64, 0);
  // The numbers in the rows sit just past an edge. Cutting 5 bytes off the first IPS takes its
  // three-byte end mark and two data bytes; a source copy of 4 from 62 would end at 66 of 64; the
  // target copy starts at 2 when only 2 bytes are written, so even its first byte is missing.
  return {
      {"IPS cut inside a record", withoutLast(test::ipsPatch({{0, {1, 2, 3, 4}}}), 5), source, "cut short"},
      {"IPS without its end mark", withoutLast(test::ipsPatch({{0, {1}}}), 3), source, "cut short"},
      {"IPS with bytes after its end",
       [] {
         Bytes p = test::ipsPatch({});
         p.push_back(1);
         return p;
       }(),
       source, "follow its end mark"},
      {"IPS growing past the limit", test::ipsPatch({{0xFFFFFF, {}, 0xFFFF, 1}}), source, "more than"},
      {"UPS cut shorter than its header", withoutLast(ups, 13), source, "cut short"},
      {"BPS cut by one byte", withoutLast(bps, 1), source, "own CRC-32"},
      {"UPS with a wrong target checksum", upsBadTarget, source, "patched ROM has CRC-32"},
      {"BPS with one bit changed", bpsFlipped, source, "own CRC-32"},
      {"BPS number that overflows", overflow, {}, "too large"},
      {"UPS target past the limit", huge, source, "more than"},
      {"BPS source read past the source", craftedBps(64, 80, {{0, 80}}), zeros, "past the end"},
      {"BPS source copy before the start", craftedBps(64, 4, {{2, 4, {}, -1}}), zeros, "before the start"},
      {"BPS source copy past the end", craftedBps(64, 4, {{2, 4, {}, 62}}), zeros, "past the end"},
      {"BPS target copy of unwritten bytes", craftedBps(64, 8, {{0, 2}, {3, 4, {}, 2}}), zeros,
       "not written"},
      {"BPS action past the target", craftedBps(64, 4, {{0, 8}}), zeros, "past the end"},
      {"BPS actions short of the target", craftedBps(64, 8, {{0, 4}}), zeros, "4 of the 8"},
      {"BPS metadata past its end",
       [] {
         // Both sizes are zero and the metadata claims 1000 bytes with only the checksums behind
         // it, so its length has to be held against what is left of the patch.
         Bytes p = {'B', 'P', 'S', '1'};
         test::putNumber(p, 0);
         test::putNumber(p, 0);
         test::putNumber(p, 1000);
         test::putChecksums(p, {}, {});
         return p;
       }(),
       {},
       "cut short"},
  };
}

class PatchRefusals : public testing::TestWithParam<Refusal> {};

TEST_P(PatchRefusals, GiveTheReason) {
  const Refusal& r = GetParam();
  Bytes target;
  const Status status = applied(r.patch, r.source, target);
  ASSERT_FALSE(status.ok());
  EXPECT_NE(status.message().find(r.reason), std::string::npos) << status.message();
}

// Each row becomes a test numbered by its place, the first being
// Damaged/PatchRefusals.GiveTheReason/0, so a row put in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Damaged, PatchRefusals, testing::ValuesIn(refusals()));

}  // namespace
}  // namespace tarvos
