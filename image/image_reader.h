#pragma once
// Reads a cartridge image back: the engine image of a given size, the four size-prefixed asset
// blocks, the game count and every ROM record, which must end exactly at the end of the file.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/game.h"
#include "core/status.h"

namespace tarvos {

struct ImageGame {
  std::uint64_t offset = 0;  // where the record's 64-byte header starts
  // The header's fields; title and scrollScale as the image holds them (upper case, 8.8 fixed).
  GameSettings header;
  std::uint32_t dataCrc = 0;  // CRC-32 of the data block behind the header (0 when skipped)
};

// The four size-prefixed assets, in image order, as messages and listings name them.
inline constexpr std::array<const char*, 4> kAssetNames = {
    "background picture", "background palette", "font graphics", "font palette"};

struct ImageContents {
  std::uint64_t fileSize = 0;
  std::uint64_t engineSize = 0;
  std::array<std::uint32_t, 4> assetSizes{};  // background picture and palette, font and palette
  std::array<std::uint64_t, 4> assetOffsets{};  // where each asset's data starts, after its size
  std::uint32_t count = 0;
  std::vector<ImageGame> games;
};

// Whether reading an image computes every game's dataCrc, which reads all of its ROM data;
// the layout is checked either way.
enum class DataCrcs { Computed, Skipped };

// Fills contents from the file at path; a failure names the file and what is wrong with it.
Status readCartridgeImage(const std::string& path, std::uint64_t engineSize, ImageContents& contents,
                          DataCrcs dataCrcs = DataCrcs::Computed);

// The data of the four size-prefixed assets of an image that readCartridgeImage has checked, in
// image order; a failure names the file and the reason.
Status readAssetBlocks(const std::string& path, const ImageContents& contents,
                       std::array<std::vector<std::uint8_t>, 4>& blocks);

}  // namespace tarvos
