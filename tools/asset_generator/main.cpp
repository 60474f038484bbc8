// tarvos-asset-generator OUTPUT_DIRECTORY MENU [FONT]
// Makes the five built-in assets and writes them into OUTPUT_DIRECTORY. MENU is the built menu
// program (handheld/, target tarvos-menu), the engine image. FONT is a Linux console
// font (PSF version 1, 8 x 16, plain or gzip-compressed); by default the Terminus font of the
// console-setup-linux package.
#include <cstdio>
#include <string>
#include <vector>

#include "asset_generator/asset_set.h"

int main(int argc, char** argv) {
  using namespace tarvos::assetgen;
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: %s OUTPUT_DIRECTORY MENU [FONT]\n", argv[0]);
    return 2;
  }
  const std::string directory = argv[1];
  const std::string menuPath = argv[2];
  const std::string fontPath = argc == 4 ? argv[3] : kDefaultFontPath;

  std::vector<GeneratedAsset> assets;
  tarvos::Status status = generateAssets(menuPath, fontPath, assets);
  if (status) status = writeAssets(directory, assets);
  if (!status) {
    std::fprintf(stderr, "%s\n", status.message().c_str());
    return 1;
  }
  for (const GeneratedAsset& asset : assets) {
    std::printf("%-15s %6zu bytes, %6zu before padding\n", asset.fileName.c_str(), asset.bytes.size(),
                asset.streamSize);
  }
  return 0;
}
