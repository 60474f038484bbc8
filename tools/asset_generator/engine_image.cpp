#include "asset_generator/engine_image.h"

#include <array>
#include <string_view>

namespace tarvos::assetgen {
namespace {

// ARM instruction "b target" at address `at`: the offset counts words from at + 8.
std::uint32_t armBranch(std::size_t at, std::size_t target) {
  const auto words = static_cast<std::int32_t>((static_cast<std::int64_t>(target) -
                                                static_cast<std::int64_t>(at) - 8) / 4);
  return 0xEA000000u | (static_cast<std::uint32_t>(words) & 0x00FFFFFFu);
}

void putWord(std::vector<std::uint8_t>& image, std::size_t offset, std::uint32_t word) {
  for (int i = 0; i < 4; ++i) image[offset + i] = static_cast<std::uint8_t>(word >> (8 * i));
}

// Clears the display control register, which ends the forced blank and shows no layer, so the
// whole screen takes the backdrop colour; makes that colour dark blue and loops on the spot.
constexpr std::array<std::uint32_t, 7> kProgram = {
    0xE3A00301,  // mov  r0, #0x04000000   display control register
    0xE3A01000,  // mov  r1, #0
    0xE1C010B0,  // strh r1, [r0]
    0xE3A02405,  // mov  r2, #0x05000000   palette entry 0, the backdrop
    0xE3A03C50,  // mov  r3, #0x5000       blue 20 of 31
    0xE1C230B0,  // strh r3, [r2]
    0xEAFFFFFE,  // b    .
};

}  // namespace

std::uint8_t headerChecksum(std::span<const std::uint8_t> image) {
  unsigned sum = 0;
  for (std::size_t i = kHeaderTitleOffset; i < kHeaderChecksumOffset; ++i) sum += image[i];
  return static_cast<std::uint8_t>(0u - sum - 0x19u);
}

std::vector<std::uint8_t> makeEngineImage() {
  std::vector<std::uint8_t> image(kEngineImageSize, 0);
  putWord(image, 0, armBranch(0, kEntryPointOffset));

  constexpr std::string_view kTitle = "TARVOS";
  static_assert(kTitle.size() <= kHeaderTitleLength);
  for (std::size_t i = 0; i < kTitle.size(); ++i) {
    image[kHeaderTitleOffset + i] = static_cast<std::uint8_t>(kTitle[i]);
  }
  image[kHeaderFixedValueOffset] = kHeaderFixedValue;
  image[kHeaderChecksumOffset] = headerChecksum(image);

  for (std::size_t i = 0; i < kProgram.size(); ++i) {
    putWord(image, kEntryPointOffset + 4 * i, kProgram[i]);
  }
  return image;
}

}  // namespace tarvos::assetgen
