// The compressor's streams decode, by an independent decoder, to exactly their input.
#include <gtest/gtest.h>

#include <random>
#include <ostream>
#include <string>
#include <vector>

#include "asset_generator/lz77.h"
#include "lz77_decoder.h"

namespace tarvos::assetgen {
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

  const test::Lz77Decoded decoded = test::decodeLz77(stream);
  ASSERT_EQ(decoded.error, "");
  EXPECT_EQ(decoded.bytes, input);
  EXPECT_EQ(decoded.streamEnd, stream.size()) << "bytes left over after the last token";
  if (decoded.smallestDistance != 0) {
    EXPECT_GE(decoded.smallestDistance, kLz77MinDistance);
  }
  // Never worse than all literals: one flag byte per eight input bytes.
  EXPECT_LE(stream.size(), 4 + input.size() + (input.size() + 7) / 8);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, Lz77RoundTrip,
    testing::Values(RoundTripCase{"Empty", {}}, RoundTripCase{"OneByte", {0x42}},
                    RoundTripCase{"ThreeEqualBytes", repeated(3, 9)},
                    RoundTripCase{"AllZero", repeated(10000, 0)},
                    RoundTripCase{"OneByteRunNeedsDistanceTwo", repeated(101, 0xAB)},
                    RoundTripCase{"TwoBytePattern", text(std::string(5000, 'x') + "ab")},
                    RoundTripCase{"PeriodAtFarthestDistance", periodic(12000, 4096)},
                    RoundTripCase{"PeriodBeyondTheWindow", periodic(12000, 4097)},
                    RoundTripCase{"RunNotMultipleOfEighteen", repeated(18 * 7 + 5, 1)},
                    RoundTripCase{"Random", randomBytes(20000, 1)},
                    RoundTripCase{"Text", text("the cat sat on the mat; the cat sat on the hat")}),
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

}  // namespace
}  // namespace tarvos::assetgen
