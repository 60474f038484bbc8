#pragma once
// The five built-in assets as the generator makes them, each exactly its built-in size.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "files/status.h"

namespace tarvos::assetgen {

struct GeneratedAsset {
  std::string fileName;             // e.g. "background.bin"
  std::size_t streamSize = 0;       // compressed stream length before padding, or the data size
  std::vector<std::uint8_t> bytes;  // padded with zeros to the built-in size
};

// The Linux console font the committed assets were made from.
inline constexpr const char* kDefaultFontPath = "/usr/share/consolefonts/Uni2-Terminus16.psf.gz";

// Compresses data and pads the stream with zeros to exactly `size` bytes; fails when the stream
// is longer than that.
Status compressToSize(const std::string& fileName, const std::vector<std::uint8_t>& data, std::size_t size,
                      GeneratedAsset& asset);

// The four assets that need no font: engine image (the built menu at menuPath), background
// picture and palette, font palette.
Status generateAssetsWithoutFont(const std::string& menuPath, std::vector<GeneratedAsset>& assets);

// The font graphics, drawn from the console font at fontPath.
Status generateFontGraphics(const std::string& fontPath, GeneratedAsset& asset);

// All five in the order of the image: engine image, background picture and palette, font
// graphics and palette. On failure, assets is left empty.
Status generateAssets(const std::string& menuPath, const std::string& fontPath,
                      std::vector<GeneratedAsset>& assets);

// Writes each asset into the directory under its file name, each file replaced whole.
Status writeAssets(const std::string& directory, const std::vector<GeneratedAsset>& assets);

}  // namespace tarvos::assetgen
