#pragma once
// Reads a cartridge image back: the engine image of a given size, the four size-prefixed asset
// blocks, the game count and every ROM record, which must end exactly at the end of the file.
// Records are handed to a visitor one at a time, so memory does not grow with their number.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/game.h"
#include "files/status.h"

namespace tarvos {

struct ImageGame {
  std::uint64_t offset = 0;  // where the record's 64-byte header starts
  // The header's fields; title and scrollScale as the image holds them (upper case, 8.8 fixed).
  GameSettings header;
  std::uint32_t dataCrc = 0;  // CRC-32 of the data block behind the header (0 when skipped)
};

// The four size-prefixed assets, in image order, as messages and listings name them.
inline constexpr std::array<const char*, 4> kAssetNames = {"background picture", "background palette",
                                                           "font graphics", "font palette"};

struct ImageContents {
  std::uint64_t fileSize = 0;
  std::uint64_t engineSize = 0;
  std::array<std::uint32_t, 4> assetSizes{};    // background picture and palette, font and palette
  std::array<std::uint64_t, 4> assetOffsets{};  // where each asset's data starts, after its size
  std::uint32_t count = 0;
};

// The size of a record's header, and its fields read into a game's header (the title and the
// eight numbers after it, little-endian).
inline constexpr std::size_t kImageRecordHeaderSize = 64;
void decodeRecordHeader(const std::uint8_t* bytes, GameSettings& header);

// Whether reading an image computes every game's dataCrc, which reads all of its ROM data;
// the layout is checked either way.
enum class DataCrcs { Computed, Skipped };

// Called with each record in image order (index from 0); a failure it returns ends the read.
using ImageGameVisitor = std::function<Status(std::uint32_t index, const ImageGame& game)>;

// Fills contents from the file at path and hands every record to visit (when given); a failure
// names the file and what is wrong with it. A file larger than a cartridge holds
// (kCartridgeCapacity) and a game count whose headers alone would not fit in the rest of the
// file are refused before any record is read. A record is visited once it has
// been read whole, so a failure may come after some records were visited: a caller that must
// show nothing of a malformed image checks it first with checkCartridgeImage.
Status readCartridgeImage(const std::string& path, std::uint64_t engineSize, ImageContents& contents,
                          const ImageGameVisitor& visit = {}, DataCrcs dataCrcs = DataCrcs::Computed);

// The layout check of readCartridgeImage alone: no record is visited and no data is read.
Status checkCartridgeImage(const std::string& path, std::uint64_t engineSize, ImageContents& contents);

// The data of the four size-prefixed assets of an image that readCartridgeImage has checked, in
// image order; a failure names the file and the reason.
Status readAssetBlocks(const std::string& path, const ImageContents& contents,
                       std::array<std::vector<std::uint8_t>, 4>& blocks);

}  // namespace tarvos
