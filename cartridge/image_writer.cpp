#include "image_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>

#include "files/file.h"
#include "core/latin1_letters.h"
#include "core/make_game_entry.h"
#include "core/rom_archive.h"
#include "core/rom_file.h"
#include "core/soft_patches.h"
#include "cartridge/little_endian.h"
#include "cartridge/patch_text.h"
#include "cartridge/write_progress.h"

namespace tarvos {
namespace {

std::string crcHex(std::uint32_t crc) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(crc));
  return text;
}

// "<path> has changed since it was added (...)." for a file or member that no longer holds
// romSize bytes of data behind its copier header.
Status checkUnchanged(const GameEntry& entry, const std::string& name, std::uint64_t length) {
  const std::uint64_t rounded = roundedToFour(length);
  const std::uint64_t data = rounded > entry.headerSkip ? rounded - entry.headerSkip : 0;
  if (rounded < entry.headerSkip || data != entry.settings.romSize) {
    return Status::failure(name + " has changed since it was added (now " + std::to_string(data) +
                           " bytes of data, was " + std::to_string(entry.settings.romSize) + ").");
  }
  return Status::success();
}

// Opens the entry's ROM file and makes sure it still holds romSize bytes of data behind its
// copier header, so that the header written for it matches the data that follows. For a member
// of an archive, the archive is opened; the member is checked when it is read.
Status openUnchangedRomFile(const GameEntry& entry, FilePtr& file) {
  const std::string path = romPath(entry);
  const std::string name = entry.member.empty() ? path : describeMember(path, entry.member);
  errno = 0;
  file = openRegularFileForReading(path);
  if (!file) {
    return Status::failure(name + " cannot be opened: " + openFailureReason(path, errno) + ".");
  }
  // A patched game's data is checked once patched: its size and CRC are those of the patched data.
  if (!entry.member.empty() || !entry.patches.empty()) return Status::success();
  const std::optional<std::uint64_t> length = fileLength(file.get());
  if (!length) {
    return Status::failure(path + " cannot be read: " + std::strerror(errno) + ".");
  }
  return checkUnchanged(entry, path, *length);
}

// The entry's ROM data behind its copier header, in the scratch buffer and padded with zero
// bytes to romSize; length is the whole file's (or member's) length.
struct RomBlock {
  std::uint8_t* bytes = nullptr;
  std::uint64_t length = 0;
  // A patched game's: the length of the patched data, which bytes holds (no copier header).
  std::optional<std::size_t> patchedLength;
};

// A patched game's data: the ROM file or member read whole, its patches applied, checked to
// be the data the game was added with (or, when it is inspected now, listed with), and padded.
Status readPatchedBlock(ScratchBuffer& scratch, ArchiveMemberSource& members, const GameEntry& entry,
                        bool inspectedNow, RomBlock& block) {
  const std::string path = romPath(entry);
  const std::string name = entry.member.empty() ? path : describeMember(path, entry.member);
  std::vector<std::uint8_t>& bytes = scratch.storage();
  if (!entry.member.empty()) {
    if (Status read = members.read(path, entry.member, bytes); !read.ok()) return read;
  } else {
    errno = 0;
    const FilePtr file = openRegularFileForReading(path);
    if (!file) return Status::failure(name + " cannot be opened: " + openFailureReason(path, errno) + ".");
    const std::uint64_t length = fileLength(file.get()).value_or(0);
    if (length > kCartridgeCapacity + kCopierHeaderSize) {
      return Status::failure(name + " has changed since it was added (now " + std::to_string(length) +
                             " bytes).");
    }
    bytes.resize(static_cast<std::size_t>(length));
    errno = 0;
    if (!seekTo(file.get(), 0) || std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) {
      return Status::failure(path + " cannot be read: " +
                             (errno != 0 ? std::string(std::strerror(errno)) : "it ended early") + ".");
    }
  }
  const std::uint32_t headerSkip = copierHeaderSkip(static_cast<std::uint32_t>(roundedToFour(bytes.size())));
  if (headerSkip != entry.headerSkip) {
    return Status::failure(name + " has changed since it was added (its copier header came or went).");
  }
  if (Status patched = applySoftPatches(bytes, headerSkip, entry.patches, name); !patched.ok())
    return patched;
  const std::size_t real = bytes.size();
  const bool sameSize = roundedToFour(real) == entry.settings.romSize;
  if (!sameSize || (!inspectedNow && crc32(bytes.data(), real) != entry.settings.crc)) {
    return Status::failure(
        name + " or its patches have changed since it was added (the patched data is now " +
        std::to_string(real) + " bytes with CRC-32 " + crcHex(crc32(bytes.data(), real)) + ").");
  }
  bytes.resize(entry.settings.romSize, 0);
  block.bytes = bytes.data();
  block.length = real;
  block.patchedLength = real;
  return Status::success();
}

Status readRomBlock(ScratchBuffer& scratch, ArchiveMemberSource& members, const GameEntry& entry,
                    bool inspectedNow, RomBlock& block) {
  if (!entry.patches.empty()) return readPatchedBlock(scratch, members, entry, inspectedNow, block);
  const std::string path = romPath(entry);
  const std::size_t n = entry.settings.romSize;
  if (!entry.member.empty()) {
    std::vector<std::uint8_t>& bytes = scratch.storage();
    if (Status read = members.read(path, entry.member, bytes); !read.ok()) return read;
    block.length = bytes.size();
    if (Status unchanged = checkUnchanged(entry, describeMember(path, entry.member), block.length);
        !unchanged.ok()) {
      return unchanged;
    }
    bytes.resize(entry.headerSkip + n, 0);
    block.bytes = bytes.data() + entry.headerSkip;
    return Status::success();
  }
  FilePtr file;
  if (Status opened = openUnchangedRomFile(entry, file); !opened.ok()) return opened;
  block.length = fileLength(file.get()).value_or(0);
  // The file still has the length it had when added (checked above), at most a ROM's size.
  const std::size_t real =
      block.length > entry.headerSkip ? static_cast<std::size_t>(block.length - entry.headerSkip) : 0;
  if (!scratch.ensure(n)) {
    return Status::failure(path + " does not fit in memory (" + std::to_string(n) + " bytes).");
  }
  block.bytes = scratch.data();
  if (real > 0) {
    errno = 0;
    if (!seekTo(file.get(), entry.headerSkip) || std::fread(block.bytes, 1, real, file.get()) != real) {
      return Status::failure(path + " cannot be read: " +
                             (errno != 0 ? std::string(std::strerror(errno)) : "it ended early") + ".");
    }
  }
  // The pad bytes up to the rounded size are zero.
  if (n > real) std::memset(block.bytes + real, 0, n - real);
  return Status::success();
}

// The name a game's default title is made from: the file's, or the member's own name.
std::string_view titleNameOf(const GameEntry& entry) {
  if (entry.member.empty()) return entry.fileName;
  return memberFileNameOf(entry.member);
}

// One read of the ROM data serves everything: the inspection (when the entry is not inspected
// yet), the header, the patch and the image's copy.
Status writeRomRecord(ScratchBuffer& scratch, ArchiveMemberSource& members, ByteSink& out, GameEntry& entry,
                      SettingsStore* inspectInto) {
  RomBlock block;
  if (Status read = readRomBlock(scratch, members, entry, inspectInto != nullptr, block); !read.ok())
    return read;
  const std::size_t n = entry.settings.romSize;
  if (inspectInto && block.patchedLength) {
    const std::uint32_t headerSkip = entry.headerSkip;
    settleEntry(entry, inspectPatchedData({block.bytes, *block.patchedLength}), titleNameOf(entry),
                *inspectInto);
    entry.headerSkip = headerSkip;  // the ROM file's, where its data starts
  } else if (inspectInto) {
    // The file still has the length it had when added (checked above), at most a ROM's size.
    const std::size_t real =
        block.length > entry.headerSkip ? static_cast<std::size_t>(block.length - entry.headerSkip) : 0;
    const RomInspection inspection = inspectRomBody(
        block.length, std::span<const std::uint8_t>(block.bytes, static_cast<std::size_t>(real)));
    settleEntry(entry, inspection, titleNameOf(entry), *inspectInto);
  }
  const auto header = makeRomHeader(entry.settings);
  if (!out.write(header.data(), header.size())) return out.status();
  if (entry.settings.patchText) {
    const auto size =
        static_cast<std::int32_t>(std::min<std::uint64_t>(n, std::numeric_limits<std::int32_t>::max()));
    applyPatchText(block.bytes, size, *entry.settings.patchText);
  }
  if (n > 0 && !out.write(block.bytes, n)) return out.status();
  return Status::success();
}

// Passes bytes on in blocks of at most kProgressBlockSize, reporting progress after each.
class PacedSink : public ByteSink {
public:
  explicit PacedSink(ByteSink& target) : target_(target) {}
  bool write(const void* data, std::size_t size) override {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
      const std::size_t block = std::min(size, kProgressBlockSize);
      if (!target_.write(bytes, block)) return false;
      bytes += block;
      size -= block;
      reportWriteProgress();
    }
    return true;
  }
  Status status() const override { return target_.status(); }

private:
  ByteSink& target_;
};

}  // namespace

std::int32_t headerScale(std::int32_t scrollScale) {
  const std::int64_t scale = scrollScale < 0 ? 0 : scrollScale;
  const std::int64_t fixed = scale * 256 / 100;
  constexpr std::int64_t kLargest = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(fixed > kLargest ? kLargest : fixed);
}

std::array<std::uint8_t, kRomHeaderSize> makeRomHeader(const GameSettings& settings) {
  std::array<std::uint8_t, kRomHeaderSize> header{};
  // The text is upper-cased, Latin-1 letters too; the bytes behind its terminating zero go in
  // as they stand.
  bool inText = true;
  for (std::size_t i = 0; i < kTitleSize; ++i) {
    char c = settings.title[i];
    if (c == '\0') inText = false;
    if (inText) c = upperLatin1(c);
    header[i] = static_cast<std::uint8_t>(c);
  }
  const std::uint32_t fields[] = {
      settings.romSize,
      settings.crc,
      settings.flags,
      settings.evenMoreSettings,
      settings.scrollAddress1,
      settings.scrollAddress2,
      static_cast<std::uint32_t>(headerScale(settings.scrollScale)),
      static_cast<std::uint32_t>(settings.scrollOffset),
  };
  std::uint8_t* at = header.data() + kTitleSize;
  for (const std::uint32_t field : fields) {
    storeLittleEndian32(at, field);
    at += 4;
  }
  return header;
}

Status checkRomFiles(const std::vector<GameEntry*>& entries) {
  for (const GameEntry* entry : entries) {
    FilePtr file;
    if (Status checked = openUnchangedRomFile(*entry, file); !checked.ok()) return checked;
  }
  return Status::success();
}

std::uint64_t cartridgeImageSize(const std::vector<GameEntry*>& entries,
                                 const std::string& workingDirectory) {
  std::uint64_t size = 4;  // the game count
  for (const AssetRow& row : assetTable()) {
    size += assetBlockSize(workingDirectory, row) + (row.sizePrefix ? 4 : 0);
  }
  for (const GameEntry* entry : entries) size += kRomHeaderSize + std::uint64_t{entry->settings.romSize};
  return size;
}

Status writeCartridgeImage(ByteSink& target, const std::vector<GameEntry*>& entries,
                           const std::string& workingDirectory, const MissingAssetWarning& warn,
                           SettingsStore* inspectInto) {
  ScratchBuffer scratch;
  ArchiveMemberSource members;
  PacedSink out(target);
  for (const AssetRow& row : assetTable()) {
    if (Status written = writeAsset(scratch, out, workingDirectory, row, warn); !written.ok()) {
      return written;
    }
  }
  if (!writeLittleEndian32(out, static_cast<std::uint32_t>(entries.size()))) return out.status();
  for (GameEntry* entry : entries) {
    reportWriteProgress();
    if (Status written = writeRomRecord(scratch, members, out, *entry, inspectInto); !written.ok()) {
      return written;
    }
  }
  return Status::success();
}

}  // namespace tarvos
