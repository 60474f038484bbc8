/*
 * Checks a cartridge image by walking it once from front to back: the engine image, four asset
 * blocks each preceded by a 4-byte size, a 4-byte game count, then one header and data block per
 * game. A scanner holds the current offset, and each length found in the file is compared with the
 * bytes left before it is followed. Offsets and sizes go into ImageContents, while games are not
 * stored but handed one at a time to an optional visitor. The asset bytes themselves are fetched
 * later in a separate pass that relies on those offsets.
 */
#include "cartridge/image_reader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "core/cartridge_size.h"
#include "core/rom_file.h"
#include "files/file.h"

namespace tarvos {
namespace {

constexpr std::uint64_t kHeaderSize = kImageRecordHeaderSize;

// Builds the value byte by byte, so the result does not depend on the host's byte order: 00 02 00
// 00 gives 512. The casts come before the shifts because a byte would otherwise be promoted to a
// signed int, which a shift by 24 can overflow.
std::uint32_t littleEndian32(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// Walks the file front to back, checking every length against what is left of the file.
class ImageScanner {
public:
  // The FILE is borrowed and must outlive the scanner. It has to stand at offset 0, since
  // position_ starts there.
  ImageScanner(std::string path, std::FILE* file, std::uint64_t fileSize)
      : path_(std::move(path)), file_(file), fileSize_(fileSize) {}

  std::uint64_t position() const { return position_; }

  Status malformed(const std::string& what) const {
    return Status::failure(path_ + " is not a valid cartridge image: " + what + ".");
  }

  // Fails when `size` bytes for `what` do not fit between the current position and the end.
  Status require(std::uint64_t size, const std::string& what) const {
    // Subtracting instead of adding size to position_ keeps a huge size from wrapping around. This
    // relies on position_ never passing fileSize_, so a length taken from the file has to go
    // through here before read or skip.
    if (size <= fileSize_ - position_) return Status::success();
    return malformed(what + " needs " + std::to_string(size) + " bytes at offset " +
                     std::to_string(position_) + ", but the file ends at " + std::to_string(fileSize_));
  }

  Status read(void* bytes, std::size_t size) {
    if (std::fread(bytes, 1, size, file_) != size) return readError();
    position_ += size;
    return Status::success();
  }

  Status skip(std::uint64_t size) {
    // A seek drops the stream's buffer: an empty block, common in damaged images, costs none.
    if (size == 0) return Status::success();
    position_ += size;
    if (!seekTo(file_, position_)) return readError();
    return Status::success();
  }

  // The CRC-32 of the next size bytes, read in blocks.
  Status crcOf(std::uint64_t size, std::uint32_t& crc) {
    // The running CRC is passed back into crc32 for each block, so the result equals that of one
    // call over all the bytes. For 150000 bytes the blocks are 65536, 65536 and 18928; for size 0
    // nothing is read and crc stays 0.
    crc = 0;
    block_.resize(1 << 16);
    while (size > 0) {
      const std::size_t chunk = size < block_.size() ? static_cast<std::size_t>(size) : block_.size();
      if (Status status = read(block_.data(), chunk); !status) return status;
      crc = crc32(block_.data(), chunk, crc);
      size -= chunk;
    }
    return Status::success();
  }

private:
  Status readError() const {
    if (std::ferror(file_)) return Status::failure(describeErrno("Can't read " + path_, errno));
    return Status::failure("Can't read " + path_ + ": the file ended early.");
  }

  std::string path_;
  std::FILE* file_;
  std::uint64_t fileSize_;
  // Has to match the stream's own offset, because skip seeks to this absolute position and error
  // messages quote it.
  std::uint64_t position_ = 0;
  std::vector<std::uint8_t> block_;
};

// "Can't read <path>: <reason>" for an image that does not open as a regular file.
Status cannotOpen(const std::string& path) {
  // Checks the path again only to learn a reason for the message; if that check passes, a general
  // reason is given instead.
  const Status readable = checkReadable(path);
  return Status::failure("Can't read " + (readable ? path + ": it cannot be opened" : readable.message()));
}

}  // namespace

// Takes kTitleSize title bytes followed by eight little-endian 32-bit numbers, so bytes must hold
// at least kTitleSize + 32. The title is copied raw, with no terminator added. The last two
// numbers are signed: FF FF FF FF as the offset becomes -1.
void decodeRecordHeader(const std::uint8_t* bytes, GameSettings& header) {
  std::memcpy(header.title.data(), bytes, kTitleSize);
  std::uint32_t numbers[8];
  for (std::size_t k = 0; k < 8; ++k) numbers[k] = littleEndian32(bytes + kTitleSize + 4 * k);
  header.romSize = numbers[0];
  header.crc = numbers[1];
  header.flags = numbers[2];
  header.evenMoreSettings = numbers[3];
  header.scrollAddress1 = numbers[4];
  header.scrollAddress2 = numbers[5];
  header.scrollScale = static_cast<std::int32_t>(numbers[6]);
  header.scrollOffset = static_cast<std::int32_t>(numbers[7]);
}

Status readCartridgeImage(const std::string& path, std::uint64_t engineSize, ImageContents& contents,
                          const ImageGameVisitor& visit, DataCrcs dataCrcs) {
  // Cleared first, then filled as the walk proceeds, so after a failure it holds only what was
  // read up to that point.
  contents = ImageContents{};
  FilePtr file = openRegularFileForReading(path);
  if (!file) return cannotOpen(path);
  // Headers are read through a larger buffer than the default (set before any other use).
  std::setvbuf(file.get(), nullptr, _IOFBF, 1 << 16);
  const std::optional<std::uint64_t> length = fileLength(file.get());
  // The scanner counts from offset 0, so the stream is put back at the start after its length is
  // taken.
  if (!length || !seekTo(file.get(), 0)) return Status::failure(describeErrno("Can't read " + path, errno));
  contents.fileSize = *length;
  contents.engineSize = engineSize;
  // No build writes more than a cartridge holds: a larger file is refused by its size alone,
  // before a walk of its records that would take minutes for a file of gigabytes.
  if (contents.fileSize > kCartridgeCapacity) {
    return Status::failure(path + " is not a cartridge image Tarvos builds: it takes " +
                           std::to_string(contents.fileSize) + " bytes, more than a cartridge holds (" +
                           std::to_string(kCartridgeCapacity) + ").");
  }

  ImageScanner scanner(path, file.get(), contents.fileSize);
  if (engineSize > contents.fileSize) {
    return scanner.malformed("the file has " + std::to_string(contents.fileSize) +
                             " bytes, fewer than the engine image's " + std::to_string(engineSize));
  }
  if (Status status = scanner.skip(engineSize); !status) return status;

  std::uint8_t word[4];
  for (std::size_t i = 0; i < 4; ++i) {
    const std::string name = kAssetNames[i];
    if (Status status = scanner.require(4, "the size of the " + name); !status) return status;
    if (Status status = scanner.read(word, 4); !status) return status;
    contents.assetSizes[i] = littleEndian32(word);
    if (Status status = scanner.require(contents.assetSizes[i], "the " + name); !status) return status;
    // Taken after the size word, so it points at the block's data. With an engine image of 1000
    // bytes and a first asset of 64, the size is at 1000, the data at 1004 and the next size at
    // 1068.
    contents.assetOffsets[i] = scanner.position();
    if (Status status = scanner.skip(contents.assetSizes[i]); !status) return status;
  }

  if (Status status = scanner.require(4, "the game count"); !status) return status;
  if (Status status = scanner.read(word, 4); !status) return status;
  contents.count = littleEndian32(word);
  // Every record takes at least its header: a count the rest of the file cannot hold is refused
  // before the walk, which would otherwise read up to 2^32 headers of a huge file first.
  const std::uint64_t leastRecords = std::uint64_t{contents.count} * kHeaderSize;
  if (leastRecords > contents.fileSize - scanner.position()) {
    return scanner.malformed("the game count " + std::to_string(contents.count) + " needs at least " +
                             std::to_string(leastRecords) + " bytes of records at offset " +
                             std::to_string(scanner.position()) + ", but the file ends at " +
                             std::to_string(contents.fileSize));
  }

  ImageGame game;
  for (std::uint32_t i = 0; i < contents.count; ++i) {
    const auto name = [&] { return "game " + std::to_string(i) + " of " + std::to_string(contents.count); };
    // Reset for each game so that no value, such as a dataCrc, carries over from the one before.
    game = ImageGame{};
    game.offset = scanner.position();
    if (Status status = scanner.require(kHeaderSize, "the header of " + name()); !status) return status;
    std::uint8_t header[kHeaderSize];
    if (Status status = scanner.read(header, sizeof header); !status) return status;
    decodeRecordHeader(header, game.header);
    if (Status status = scanner.require(game.header.romSize, "the ROM data of " + name()); !status) {
      return status;
    }
    // The data is read only when a visitor will receive its CRC; otherwise the walk seeks past it
    // and dataCrc keeps its initial value.
    const bool crcs = visit && dataCrcs == DataCrcs::Computed;
    const Status data =
        crcs ? scanner.crcOf(game.header.romSize, game.dataCrc) : scanner.skip(game.header.romSize);
    if (!data) return data;
    if (visit) {
      // The visitor runs before later records are checked, so it may have seen several games of an
      // image that is then refused. A failure it returns ends the walk and is passed on unchanged.
      if (Status visited = visit(i, game); !visited) return visited;
    }
  }

  // The records must end exactly at the end of the file; even one extra byte makes the image
  // malformed.
  if (scanner.position() != contents.fileSize) {
    return scanner.malformed(std::to_string(contents.fileSize - scanner.position()) +
                             " bytes follow the last of the " + std::to_string(contents.count) +
                             " games, at offset " + std::to_string(scanner.position()));
  }
  return Status::success();
}

Status checkCartridgeImage(const std::string& path, std::uint64_t engineSize, ImageContents& contents) {
  // With an empty visitor the games' data is skipped, so the structure is checked by reading
  // little more than the sizes and headers.
  return readCartridgeImage(path, engineSize, contents, {}, DataCrcs::Skipped);
}

// Uses the sizes and offsets in contents as they stand, so they must come from a successful read
// of the same image. The file is opened anew; if it has become shorter since, the read fails, and
// blocks may already be partly filled.
Status readAssetBlocks(const std::string& path, const ImageContents& contents,
                       std::array<std::vector<std::uint8_t>, 4>& blocks) {
  FilePtr file = openRegularFileForReading(path);
  if (!file) return cannotOpen(path);
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    blocks[i].assign(contents.assetSizes[i], 0);
    // Cleared so that a reason reported below is not left over from an earlier call.
    errno = 0;
    if (!seekTo(file.get(), contents.assetOffsets[i]) ||
        std::fread(blocks[i].data(), 1, blocks[i].size(), file.get()) != blocks[i].size()) {
      if (std::ferror(file.get())) return Status::failure(describeErrno("Can't read " + path, errno));
      return Status::failure("Can't read " + path + ": the file ended early.");
    }
  }
  return Status::success();
}

}  // namespace tarvos
