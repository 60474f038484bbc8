/*
 * Supplies the five asset blocks that open an image and moves file data into it. A file in the
 * working directory takes the place of the matching built-in copy, both when block sizes are
 * summed and when a block is written. File data passes through the caller's scratch buffer: it is
 * read whole, padded to a multiple of four, patched if asked, then handed to the sink. Failures
 * come back as a Status naming the file or carrying the sink's own error.
 */
#include "assets.h"

#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>

#include "assets/builtin_assets.h"
#include "files/path.h"
#include "core/rom_file.h"
#include "cartridge/patch_text.h"
#include "cartridge/little_endian.h"

namespace tarvos {
namespace {

// An error of 0 means the read came up short without the system reporting a cause, so the message
// says the file ended early.
Status readFailure(const std::string& name, int error) {
  return Status::failure(
      name + " cannot be read: " + (error != 0 ? std::string(std::strerror(error)) : "it ended early") + ".");
}

}  // namespace

const std::array<AssetRow, 5>& assetTable() {
  static const std::array<AssetRow, 5> table{{
      {"tarvos.bin", false, builtin::engineImage()},
      {"background.bin", true, builtin::backgroundPicture()},
      {"background.pal", true, builtin::backgroundPalette()},
      {"font.bin", true, builtin::fontGraphics()},
      {"font.pal", true, builtin::fontPalette()},
  }};
  return table;
}

std::uint64_t assetBlockSize(const std::string& workingDirectory, const AssetRow& row) {
  if (FilePtr file = openRegularFileForReading(joinPath(workingDirectory, row.fileName))) {
    if (const std::optional<std::uint64_t> length = fileLength(file.get())) {
      return roundedToFour(*length);
    }
  }
  // Reached when the file does not open, and also when its length cannot be told.
  return row.builtIn.size();
}

std::uint64_t assetBlocksSize(const std::string& workingDirectory) {
  std::uint64_t total = 0;
  for (const AssetRow& row : assetTable()) total += assetBlockSize(workingDirectory, row);
  return total;
}

Status copyFileBlock(ScratchBuffer& scratch, ByteSink& out, FilePtr input, std::uint32_t skip,
                     const PatchText& patch, const std::string& inputName) {
  const std::optional<std::uint64_t> length = fileLength(input.get());
  if (!length) return readFailure(inputName, errno);
  const std::uint64_t rounded = roundedToFour(*length);
  if (rounded > std::numeric_limits<std::uint32_t>::max()) {
    return Status::failure(inputName + " is too large for a cartridge image.");
  }
  // A file shorter than its skip leaves an empty block.
  const std::uint64_t n = rounded > skip ? rounded - skip : 0;
  const std::uint64_t real = *length > skip ? *length - skip : 0;
  // Both fit in 32 bits (checked above), so in any size_t.
  const auto count = static_cast<std::size_t>(n);
  const auto realCount = static_cast<std::size_t>(real);

  if (!scratch.ensure(count)) {
    return Status::failure(inputName + " does not fit in memory (" + std::to_string(n) + " bytes).");
  }
  std::uint8_t* bytes = scratch.data();
  if (real > 0) {
    // Cleared so that a short read that sets no errno is not reported with an error left by an
    // earlier call.
    errno = 0;
    if (!seekTo(input.get(), skip)) return readFailure(inputName, errno);
    if (std::fread(bytes, 1, realCount, input.get()) != realCount) return readFailure(inputName, errno);
  }
  // The pad bytes up to the rounded size are zero.
  if (count > realCount) std::memset(bytes + realCount, 0, count - realCount);
  input.reset();

  if (patch) {
    // The patch length is a signed 32-bit number, so a larger block is capped at its maximum. The
    // pad bytes count as part of the block.
    const auto size =
        static_cast<std::int32_t>(std::min<std::uint64_t>(n, std::numeric_limits<std::int32_t>::max()));
    applyPatchText(bytes, size, *patch);
  }
  if (count > 0 && !out.write(bytes, count)) return out.status();
  return Status::success();
}

Status writeAsset(ScratchBuffer& scratch, ByteSink& out, const std::string& workingDirectory,
                  const AssetRow& row, const MissingAssetWarning& warn) {
  const std::string path = joinPath(workingDirectory, row.fileName);
  if (FilePtr file = openRegularFileForReading(path)) {
    const std::uint32_t size = roundedFileSize(file.get());
    // The prefix holds the rounded length and is written first; with a skip of 0 the block after
    // it has that same length.
    if (row.sizePrefix && !writeLittleEndian32(out, size)) return out.status();
    return copyFileBlock(scratch, out, std::move(file), 0, nullptr, path);
  }
  if (!row.builtIn.empty()) {
    const auto size = static_cast<std::uint32_t>(row.builtIn.size());
    if (row.sizePrefix && !writeLittleEndian32(out, size)) return out.status();
    if (!out.write(row.builtIn.data(), row.builtIn.size())) return out.status();
    return Status::success();
  }
  // The callback may be empty. A missing asset still counts as success, and neither prefix nor
  // data is written for it.
  if (warn) warn();
  return Status::success();
}

}  // namespace tarvos
