/*
 * Builds the asset files in memory and then writes them to a directory as one set. Data made by
 * the drawing code or read from the menu and the font ends up in a GeneratedAsset, which pairs the
 * final bytes with the stream length before padding. Compressed assets go through compressToSize,
 * while the engine image and the font palette are stored as they are. Every step returns a Status,
 * and the first failure ends the run before later steps start.
 */
#include "asset_generator/asset_set.h"

#include <string_view>
#include <utility>

#include "asset_generator/background.h"
#include "asset_generator/engine_image.h"
#include "asset_generator/font_asset.h"
#include "asset_generator/psf_font.h"
#include "files/output_set.h"
#include "files/path.h"
#include "cartridge/lz77.h"

namespace tarvos::assetgen {
namespace {

constexpr std::size_t kBackgroundPictureSize = 23204;
constexpr std::size_t kBackgroundPaletteSize = 440;
constexpr std::size_t kFontGraphicsPackedSize = 2632;

}  // namespace

Status compressToSize(const std::string& fileName, const std::vector<std::uint8_t>& data, std::size_t size,
                      GeneratedAsset& asset) {
  asset.fileName = fileName;
  asset.bytes = compressLz77(data);
  asset.streamSize = asset.bytes.size();
  // A stream of exactly size bytes passes. Since longer ones end here, the resize below can only
  // add zeros, never cut the stream. On failure asset keeps its name and the oversized stream.
  if (asset.streamSize > size) {
    return Status::failure(fileName + ": the compressed data takes " + std::to_string(asset.streamSize) +
                           " bytes, more than its size of " + std::to_string(size) + ".");
  }
  asset.bytes.resize(size, 0);
  return Status::success();
}

Status generateAssetsWithoutFont(const std::string& menuPath, std::vector<GeneratedAsset>& assets) {
  assets.clear();
  std::vector<std::uint8_t> engine;
  Status status = readEngineImage(menuPath, engine);
  if (!status) return status;
  // Braced initialisers are evaluated left to right, so the size is read before the vector is
  // moved away.
  assets.push_back(GeneratedAsset{"tarvos.bin", engine.size(), std::move(engine)});

  GeneratedAsset asset;
  status = compressToSize("background.bin", makeBackgroundPicture(), kBackgroundPictureSize, asset);
  if (!status) return status;
  assets.push_back(std::move(asset));

  // The moved-from asset can be reused because compressToSize assigns all three of its fields.
  status = compressToSize("background.pal", makeBackgroundPalette(), kBackgroundPaletteSize, asset);
  if (!status) return status;
  assets.push_back(std::move(asset));

  std::vector<std::uint8_t> palette = makeFontPalette();
  assets.push_back(GeneratedAsset{"font.pal", palette.size(), std::move(palette)});
  return Status::success();
}

Status generateFontGraphics(const std::string& fontPath, GeneratedAsset& asset) {
  PsfFont font;
  Status status = readPsfFont(fontPath, font);
  if (!status) return status;
  std::vector<std::uint8_t> graphics;
  status = makeFontGraphics(font, fontPath, graphics);
  if (!status) return status;
  return compressToSize("font.bin", graphics, kFontGraphicsPackedSize, asset);
}

Status generateAssets(const std::string& menuPath, const std::string& fontPath,
                      std::vector<GeneratedAsset>& assets) {
  assets.clear();
  // The font is the one input that can be missing or bad, so it goes first.
  GeneratedAsset font;
  Status status = generateFontGraphics(fontPath, font);
  if (!status) return status;
  std::vector<GeneratedAsset> made;
  status = generateAssetsWithoutFont(menuPath, made);
  if (!status) return status;
  // Index 3 puts the font graphics after background.pal and before font.pal, so it depends on the
  // push order in generateAssetsWithoutFont.
  made.insert(made.begin() + 3, std::move(font));
  assets = std::move(made);
  return Status::success();
}

Status writeAssets(const std::string& directory, const std::vector<GeneratedAsset>& assets) {
  // The five files are one set: all are replaced, or none.
  OutputSet set;
  for (const GeneratedAsset& asset : assets) set.addTarget(joinPath(directory, asset.fileName));
  if (Status opened = set.open(); !opened) return opened;
  // Targets were added in the order of assets, so i refers to the same file in both loops.
  for (std::size_t i = 0; i < assets.size(); ++i) set.write(i, assets[i].bytes);
  return set.commit();
}

}  // namespace tarvos::assetgen
