// The one LZ77 codec: the compressor's streams decode to exactly their input with references the
// VRAM routine can follow, and the decompressor reads hand-made streams as the BIOS does and
// refuses the ones the BIOS would misread.
#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "cartridge/lz77.h"

namespace tarvos {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes repeated(std::size_t size, std::uint8_t value) { return Bytes(size, value); }

Bytes randomBytes(std::size_t size, unsigned seed) {
  std::mt19937 engine(seed);
  Bytes bytes(size);
  for (auto& byte : bytes) byte = static_cast<std::uint8_t>(engine());
  return bytes;
}

// A random block of `period` bytes over and over: matches sit exactly `period` back.
Bytes periodic(std::size_t size, std::size_t period) {
  const Bytes block = randomBytes(period, 7);
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = block[i % period];
  return bytes;
}

Bytes text(std::string_view value) { return Bytes(value.begin(), value.end()); }

struct RoundTripCase {
  std::string name;
  Bytes input;
};

// Test names and failure messages show the case's name rather than its bytes.
void PrintTo(const RoundTripCase& value, std::ostream* out) { *out << value.name; }

class Lz77RoundTrip : public testing::TestWithParam<RoundTripCase> {};

TEST_P(Lz77RoundTrip, DecodesToTheInputWithValidReferences) {
  const Bytes& input = GetParam().input;
  const Bytes stream = compressLz77(input);

  const Lz77Decoded decoded = decompressLz77(stream);
  ASSERT_EQ(decoded.error, "");
  EXPECT_EQ(decoded.bytes, input);
  EXPECT_EQ(decoded.streamEnd, stream.size()) << "bytes left over after the last token";
  if (decoded.smallestDistance != 0) {
    EXPECT_GE(decoded.smallestDistance, kLz77MinDistance);
  }
  // Never worse than all literals: one flag byte per eight input bytes.
  EXPECT_LE(stream.size(), 4 + input.size() + (input.size() + 7) / 8);
}

INSTANTIATE_TEST_SUITE_P(Inputs, Lz77RoundTrip,
                         testing::Values(RoundTripCase{"Empty", {}}, RoundTripCase{"OneByte", {0x42}},
                                         RoundTripCase{"ThreeEqualBytes", repeated(3, 9)},
                                         RoundTripCase{"AllZero", repeated(10000, 0)},
                                         RoundTripCase{"OneByteRunNeedsDistanceTwo", repeated(101, 0xAB)},
                                         RoundTripCase{"TwoBytePattern", text(std::string(5000, 'x') + "ab")},
                                         RoundTripCase{"PeriodAtFarthestDistance", periodic(12000, 4096)},
                                         RoundTripCase{"PeriodBeyondTheWindow", periodic(12000, 4097)},
                                         RoundTripCase{"RunNotMultipleOfEighteen", repeated(18 * 7 + 5, 1)},
                                         RoundTripCase{"Random", randomBytes(20000, 1)},
                                         RoundTripCase{
                                             "Text", text("the cat sat on the mat; the cat sat on the hat")}),
                         [](const testing::TestParamInfo<RoundTripCase>& param) { return param.param.name; });

TEST(Lz77Compress, HeaderCarriesTagAndLittleEndianLength) {
  const Bytes stream = compressLz77(randomBytes(0x012345, 3));
  ASSERT_GE(stream.size(), 4u);
  EXPECT_EQ(stream[0], 0x10);
  EXPECT_EQ(stream[1], 0x45);
  EXPECT_EQ(stream[2], 0x23);
  EXPECT_EQ(stream[3], 0x01);
}

TEST(Lz77Compress, RepeatsShrinkToLongestReferences) {
  // 18-byte references cost 2 bytes plus a flag bit: 10000 zero bytes need about 1150.
  const Bytes stream = compressLz77(repeated(10000, 0));
  EXPECT_LT(stream.size(), 1200u);
  // A block repeated within the window is found at its distance.
  const Bytes far = compressLz77(periodic(12000, 4096));
  EXPECT_LT(far.size(), 4 + 4096 + 4096 / 8 + 1 + 1000);
}

TEST(Lz77Codec, RandomInputsOfManyLengthsDecodeToThemselves) {
  // Short and long inputs, from noise to long runs, so that groups end at every token count
  // and references of every length and many distances occur.
  std::mt19937 engine(2024);
  for (int round = 0; round < 3000; ++round) {
    const std::size_t size = round < 600 ? static_cast<std::size_t>(round) : engine() % 1500;
    const auto alphabet = static_cast<unsigned>(1 + engine() % (round % 3 == 0 ? 256 : 4));
    Bytes input(size);
    for (std::size_t i = 0; i < size; ++i) {
      // Now and then copy a stretch from earlier, as pictures repeat rows.
      if (i > 20 && engine() % 16 == 0) {
        const std::size_t from = engine() % i;
        const std::size_t run = std::min<std::size_t>(size - i, 1 + engine() % 40);
        for (std::size_t k = 0; k < run; ++k) input[i + k] = input[from + k];
        i += run - 1;
        continue;
      }
      input[i] = static_cast<std::uint8_t>(engine() % alphabet);
    }
    const Bytes stream = compressLz77(input);
    const Lz77Decoded decoded = decompressLz77(stream);
    ASSERT_TRUE(decoded.ok()) << "round " << round << ": " << decoded.error;
    ASSERT_EQ(decoded.bytes, input) << "round " << round << ", " << size << " bytes";
    ASSERT_EQ(decoded.streamEnd, stream.size()) << "round " << round;
    ASSERT_TRUE(decoded.smallestDistance == 0 || decoded.smallestDistance >= kLz77MinDistance)
        << "round " << round;
  }
}

TEST(Lz77Decompress, ReadsHandMadeStreamsAsTheBiosDoes) {
  // Flags 0b0100'0000: a literal, then a reference of length 5 at distance 1 (the run of a
  // byte), then a literal; the padding after the last token is not read.
  const Bytes run = {0x10, 7, 0, 0, 0x40, 'a', 0x20, 0x00, 'b', 0, 0, 0};
  Lz77Decoded decoded = decompressLz77(run);
  ASSERT_TRUE(decoded.ok()) << decoded.error;
  EXPECT_EQ(decoded.bytes, text("aaaaaab"));
  EXPECT_EQ(decoded.streamEnd, 9u);
  EXPECT_EQ(decoded.smallestDistance, 1u);

  // A reference at distance 2 that overlaps what it writes, and the stream ending with the last
  // token the length needs although its flag byte announces more.
  const Bytes overlap = {0x10, 9, 0, 0, 0x20, 'x', 'y', 0x30, 0x01, 'z'};
  decoded = decompressLz77(overlap);
  ASSERT_TRUE(decoded.ok()) << decoded.error;
  EXPECT_EQ(decoded.bytes, text("xyxyxyxyz"));
  EXPECT_EQ(decoded.smallestDistance, 2u);

  // A stated length of 0 needs no flag byte.
  decoded = decompressLz77(Bytes{0x10, 0, 0, 0});
  ASSERT_TRUE(decoded.ok()) << decoded.error;
  EXPECT_TRUE(decoded.bytes.empty());
}

struct BadStream {
  std::string name;
  Bytes stream;
  std::string reason;  // a part of the error
};

void PrintTo(const BadStream& value, std::ostream* out) { *out << value.name; }

class Lz77Refusal : public testing::TestWithParam<BadStream> {};

TEST_P(Lz77Refusal, NamesTheFaultAndGivesNoBytes) {
  const Lz77Decoded decoded = decompressLz77(GetParam().stream);
  ASSERT_FALSE(decoded.ok());
  EXPECT_NE(decoded.error.find(GetParam().reason), std::string::npos) << decoded.error;
  EXPECT_TRUE(decoded.bytes.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Streams, Lz77Refusal,
    testing::Values(BadStream{"Empty", {}, "LZ77 header"},
                    BadStream{"ShortHeader", {0x10, 1, 0}, "LZ77 header"},
                    BadStream{"OtherTag", {0x11, 1, 0, 0, 0, 'a'}, "LZ77 header"},
                    BadStream{"EndsBeforeFlagByte", {0x10, 1, 0, 0}, "short of its stated length of 1"},
                    BadStream{"EndsInsideGroup", {0x10, 3, 0, 0, 0x00, 'a', 'b'}, "ends after 2 bytes"},
                    BadStream{"EndsInsideReference", {0x10, 6, 0, 0, 0x40, 'a', 0x20}, "ends after 1 bytes"},
                    BadStream{
                        "ReferenceBeforeStart", {0x10, 4, 0, 0, 0x40, 'a', 0x00, 0x01}, "before the first"},
                    BadStream{"ReferencePastLength", {0x10, 4, 0, 0, 0x40, 'a', 0x10, 0x00}, "runs past"},
                    // A compressor's stream of 100 bytes whose header claims 101.
                    BadStream{"LengthOneTooLong",
                              [] {
                                Bytes stream = compressLz77(Bytes(100, 5));
                                stream[1] = 101;
                                return stream;
                              }(),
                              "short of its stated length of 101"}),
    [](const testing::TestParamInfo<BadStream>& param) { return param.param.name; });

// A few bytes whose header claims 16 MiB: the decoder makes room for what the stream could give
// (nine bytes out per byte in), not for the claimed length.
TEST(Lz77Decompress, ShortStreamClaimingHugeLengthTakesRoomByItsBytes) {
  const Bytes stream{0x10, 0xFF, 0xFF, 0xFF, 0x40, 'a', 0xF0, 0x00, 'b'};
  const Lz77Decoded decoded = decompressLz77(stream);
  ASSERT_FALSE(decoded.ok());
  EXPECT_NE(decoded.error.find("short of its stated length of 16777215"), std::string::npos) << decoded.error;
  EXPECT_LE(decoded.bytes.capacity(), (stream.size() - 4) * 9);
}

}  // namespace
}  // namespace tarvos
