/*
 * Accepts the built menu as the engine image only when size, title, fixed value and checksum all
 * agree; until then the caller's vector stays empty, so a failure leaves no partial image.
 */
#include "asset_generator/engine_image.h"

#include <cstdio>
#include <cstring>

#include "files/file.h"

namespace tarvos::assetgen {

std::uint8_t headerChecksum(std::span<const std::uint8_t> image) {
  unsigned sum = 0;
  for (std::size_t i = kHeaderTitleOffset; i < kHeaderChecksumOffset; ++i) sum += image[i];
  // Unsigned wrap-around gives the negated sum modulo 256. If the title TARVOS and 0x96 are the
  // only non-zero bytes, the sum is 629, and minus 654 leaves 0x72.
  return static_cast<std::uint8_t>(0u - sum - 0x19u);
}

Status readEngineImage(const std::string& path, std::vector<std::uint8_t>& image) {
  image.clear();
  const FilePtr file = openRegularFileForReading(path);
  if (!file)
    return Status::failure("Can't read the built-in menu " + path + ": build it first (target tarvos-menu).");
  const auto length = fileLength(file.get());
  if (!length || *length != kEngineImageSize || !seekTo(file.get(), 0)) {
    return Status::failure(path + " is not the built-in menu: it should hold exactly " +
                           std::to_string(kEngineImageSize) + " bytes.");
  }
  std::vector<std::uint8_t> bytes(kEngineImageSize);
  if (std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) {
    return Status::failure("Can't read " + path + ": the file ended early.");
  }
  // All twelve title bytes count, zeros included, so a longer title beginning with TARVOS fails.
  if (std::memcmp(bytes.data() + kHeaderTitleOffset, "TARVOS\0\0\0\0\0\0", 12) != 0 ||
      bytes[kHeaderFixedValueOffset] != kHeaderFixedValue ||
      bytes[kHeaderChecksumOffset] != headerChecksum(bytes)) {
    return Status::failure(path + " is not the built-in menu: its cartridge header is not ours.");
  }
  image = std::move(bytes);
  return Status::success();
}

}  // namespace tarvos::assetgen
