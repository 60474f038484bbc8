#pragma once
// The five assets at the start of every image and the block copy that moves a file into the
// image through the build's scratch buffer.
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "files/byte_sink.h"
#include "files/file.h"
#include "core/game.h"
#include "files/status.h"
#include "cartridge/scratch_buffer.h"

namespace tarvos {

struct AssetRow {
  const char* fileName;                   // looked for in the working directory
  bool sizePrefix;                        // every asset but the engine image is preceded by its length
  std::span<const std::uint8_t> builtIn;  // empty: the asset must be supplied as a file
};

// Engine image, background picture, background palette, font graphics, font palette.
const std::array<AssetRow, 5>& assetTable();

// The sum of the built-in sizes: where the running total starts when the working directory
// holds no asset file.
inline constexpr std::int32_t kBuiltInAssetsSize = 359196;

// The bytes the asset's block takes in an image built in workingDirectory, its size prefix not
// counted: the rounded size of its file there when that opens (as writeAsset takes it), else
// the size of its built-in copy.
std::uint64_t assetBlockSize(const std::string& workingDirectory, const AssetRow& row);
// The sum of the five blocks, prefixes not counted: where the running total starts.
std::uint64_t assetBlocksSize(const std::string& workingDirectory);

// Copies the file from skip to its rounded end as one block, pad bytes zero, applying the patch
// text when given; closes the file. A file shorter than skip gives an empty block. Fails when the
// file cannot be read, the buffer cannot grow or the sink fails; inputName names the file in
// the message.
Status copyFileBlock(ScratchBuffer& scratch, ByteSink& out, FilePtr input, std::uint32_t skip,
                     const PatchText& patch, const std::string& inputName = "The file");

// Called when an asset has neither a file nor a built-in copy.
using MissingAssetWarning = std::function<void()>;

// Writes one asset's block: from its file in the working directory when it opens, else the
// built-in copy, else nothing after warning.
Status writeAsset(ScratchBuffer& scratch, ByteSink& out, const std::string& workingDirectory,
                  const AssetRow& row, const MissingAssetWarning& warn);

}  // namespace tarvos
