/*
 * Finds the patches that belong to a ROM, applies them to its bytes in memory and reports what
 * each one did. PatchFolder holds the listing that findPatchesBeside picks from; the resulting
 * sources go to applySoftPatches, or to softPatchedLength when only the final size is wanted. Each
 * patch works on what the one before it gave, so the order of the sources matters. Both functions
 * carry a flag through their loop that tells whether the data still begins with the copier header:
 * the header goes with the first UPS or BPS made for the bare data, or else after the last patch.
 */
#include "core/soft_patches.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "core/rom_archive.h"
#include "core/rom_file.h"
#include "files/file.h"
#include "files/native_path.h"
#include "files/path.h"

namespace tarvos {
namespace {

// In the order of precedence: the first there is applies.
constexpr std::array<std::string_view, 3> kPatchExtensions = {"bps", "ups", "ips"};
// One digit is the limit because isPatchFileName accepts a single digit after the extension, so a
// name ending in .bps10 never gets into a PatchFolder.
constexpr int kLongestChain = 9;

// Whole patched data may carry the copier header until the last patch.
constexpr std::uint64_t kMaxPatchTarget = kCartridgeCapacity + kCopierHeaderSize;

// Changes ASCII letters only, whatever the locale; other bytes pass as they are. PatchFolder's
// keys and its lookups both go through here and so agree, but an accented letter must match in its
// exact case.
std::string lowerCase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

std::string hex8(std::uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(value));
  return text;
}

// The message of why is set in the middle of a sentence, so it has to read on after a colon and
// bring no full stop of its own.
std::string failureOf(const PatchSource& patch, const std::string& romName, const Status& why) {
  return "Can't apply the patch " + patchLabel(patch) + " to " + romName + ": " + why.message() + ".";
}

// "A, B and C".
std::string listed(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
    text += names[i];
  }
  return text;
}

// The data a patch was applied to, as messages describe it.
struct Described {
  std::span<const std::uint8_t> data;
  std::uint32_t crc() const { return crc32(data.data(), data.size()); }
};

}  // namespace

bool isPatchFileName(std::string_view name) {
  const std::size_t dot = name.find_last_of('.');
  if (dot == std::string_view::npos) return false;
  std::string extension = lowerCase(name.substr(dot + 1));
  // The digit is dropped so that one table serves both kinds of name: "Game.IPS3" gives "ips3",
  // then "ips". The length test keeps "bps10" whole, which then matches nothing.
  if (extension.size() == 4 && extension[3] >= '1' && extension[3] <= '9') extension.pop_back();
  return std::find(kPatchExtensions.begin(), kPatchExtensions.end(), extension) != kPatchExtensions.end();
}

PatchFolder PatchFolder::list(const std::string& directory) {
  PatchFolder folder;
  folder.directory_ = directory;
  std::error_code error;
  std::filesystem::directory_iterator it(fileSystemPath(directory.empty() ? "." : directory), error);
  // A folder that can't be opened gives an empty listing, not a failure; an error part way ends
  // the loop and keeps the names found so far.
  for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    const std::string name = pathText(it->path().filename());
    // Where two names differ only in case, emplace keeps the one listed first, and the order of a
    // directory listing is not specified.
    if (isPatchFileName(name)) folder.names_.emplace(lowerCase(name), name);
  }
  return folder;
}

std::optional<std::string> PatchFolder::find(std::string_view name) const {
  const auto found = names_.find(lowerCase(name));
  if (found == names_.end()) return std::nullopt;
  return found->second;
}

FoundPatches findPatchesBeside(const PatchFolder& folder, std::string_view fileName) {
  FoundPatches found;
  const std::size_t dot = fileName.find_last_of('.');
  const std::string base(dot == std::string_view::npos ? fileName : fileName.substr(0, dot));
  // With Game.ups, Game.ips, Game.ips1 and Game.bps3 in the folder, link 0 takes Game.ups and
  // notes that Game.ips is passed over, link 1 takes Game.ips1, and link 2 finds nothing and ends
  // the chain. Game.bps3 is then neither applied nor noted.
  for (int link = 0; link <= kLongestChain; ++link) {
    const std::string number = link == 0 ? std::string() : std::to_string(link);
    std::vector<std::string> present;
    for (const std::string_view extension : kPatchExtensions) {
      if (auto name = folder.find(base + "." + std::string(extension) + number)) present.push_back(*name);
    }
    if (present.empty()) {
      if (link == 0) continue;  // a chain may stand without the unnumbered patch
      break;
    }
    found.patches.push_back({joinPath(folder.directory(), present.front()), {}});
    if (present.size() > 1) {
      const std::vector<std::string> others(present.begin() + 1, present.end());
      found.notes.push_back(listed(others) + (others.size() == 1 ? " is" : " are") +
                            " not applied: " + present.front() + " is.");
    }
  }
  return found;
}

std::string patchLabel(const PatchSource& patch) {
  if (patch.member.empty()) return patch.path;
  return describeMember(patch.path, patch.member);
}

Status readPatchFile(const PatchSource& patch, std::vector<std::uint8_t>& into) {
  if (!patch.member.empty()) {
    ArchiveMemberSource members;
    return members.read(patch.path, patch.member, into);
  }
  errno = 0;
  const FilePtr file = openRegularFileForReading(patch.path);
  if (!file) {
    return Status::failure("Can't read the patch " + patch.path + ": " +
                           openFailureReason(patch.path, errno) + ".");
  }
  const std::optional<std::uint64_t> length = fileLength(file.get());
  if (!length || *length > kMaxPatchFileLength) {
    return Status::failure("Can't read the patch " + patch.path + ": it is larger than " +
                           std::to_string(kMaxPatchFileLength) +
                           " bytes, more than any patch of a ROM needs.");
  }
  into.resize(static_cast<std::size_t>(*length));
  // Cleared so that a short read can be told apart from a failed one: fread leaves errno alone
  // when the file merely ends early.
  errno = 0;
  if (!seekTo(file.get(), 0) || std::fread(into.data(), 1, into.size(), file.get()) != into.size()) {
    return Status::failure("Can't read the patch " + patch.path + ": " +
                           (errno != 0 ? describeErrno(patch.path, errno) : "it ended early") + ".");
  }
  return Status::success();
}

Status applySoftPatches(std::vector<std::uint8_t>& rom, std::uint32_t headerSkip,
                        std::span<const PatchSource> patches, const std::string& romName,
                        std::vector<AppliedPatch>* applied) {
  // Whether the data still begins with the ROM file's copier header.
  bool header = headerSkip > 0 && rom.size() >= headerSkip;
  // Kept outside the loop so that their storage is used again. After each UPS or BPS, rom and
  // target swap buffers, so the old data becomes the space for the next result.
  std::vector<std::uint8_t> bytes, target;
  std::string applyTo = romName;  // the data as messages name it
  for (const PatchSource& patch : patches) {
    if (Status read = readPatchFile(patch, bytes); !read.ok()) return read;
    PatchInfo info;
    if (Status known = readPatchInfo(bytes, kMaxPatchTarget, info); !known.ok()) {
      return Status::failure(failureOf(patch, romName, known));
    }
    // Both are views into rom and must be taken anew for each patch, since the patch before may
    // have resized rom, swapped its buffer or cleared header.
    const std::span<const std::uint8_t> whole(rom);
    const std::span<const std::uint8_t> body = header ? whole.subspan(headerSkip) : whole;
    // The checksums are taken only where they are needed: a UPS or BPS names its source's; what
    // each patch did is told only when asked for.
    const bool sized = info.hasSource() && body.size() == info.sourceSize;
    const bool bodyCrcNeeded = applied != nullptr || sized;
    AppliedPatch done{patchLabel(patch), info.format, bodyCrcNeeded ? crc32(body.data(), body.size()) : 0, 0,
                      false};
    if (info.format == PatchFormat::Ips) {
      // An IPS names no source to compare with, so it goes straight onto rom in place, with its
      // offsets counted from the copier header while that is still there. The header flag stays as
      // it was.
      done.wholeFile = header;
      if (Status patched = applyIps(bytes, rom, kMaxPatchTarget); !patched.ok()) {
        return Status::failure(failureOf(patch, romName, patched));
      }
    } else {
      std::span<const std::uint8_t> source;
      // The bare data is tried first, then the data with its header. For a file of 1049088 bytes
      // with a 512-byte header, a patch stating a source of 1048576 bytes can only match the
      // first, one stating 1049088 only the second. Size alone is never enough; the checksum must
      // agree too.
      if (sized && done.romCrc == info.sourceCrc) {
        source = body;
      } else if (header && whole.size() == info.sourceSize &&
                 crc32(whole.data(), whole.size()) == info.sourceCrc) {
        source = whole;
        done.wholeFile = true;
      } else {
        // The checksum is taken afresh because done.romCrc is 0 when the sizes differ and no
        // report was asked for.
        std::string has = applyTo + " has " + hex8(crc32(body.data(), body.size())) + " (" +
                          std::to_string(body.size()) + " bytes";
        if (header) {
          has += " without its copier header; " + hex8(crc32(whole.data(), whole.size())) + " with it, " +
                 std::to_string(whole.size()) + " bytes";
        }
        return Status::failure(patchLabel(patch) + " is for a " + std::to_string(info.sourceSize) +
                               "-byte ROM with CRC-32 " + hex8(info.sourceCrc) + "; " + has + ").");
      }
      const Status patched = info.format == PatchFormat::Ups ? applyUps(bytes, info, source, target)
                                                             : applyBps(bytes, info, source, target);
      if (!patched.ok()) return Status::failure(failureOf(patch, romName, patched));
      // The patch reads from source, a view of rom, while it writes target, so rom may take the
      // result only after the patch has succeeded.
      rom.swap(target);
      if (!done.wholeFile) header = false;
    }
    if (applied) {
      // The report leaves the copier header out. While header is set, the target checksum of a UPS
      // or BPS covers the header as well and can't be used, so the checksum is computed over the
      // rest. Data that an IPS has cut shorter than the header is taken whole.
      const std::span<const std::uint8_t> now =
          header && rom.size() >= headerSkip ? std::span<const std::uint8_t>(rom).subspan(headerSkip) : rom;
      // A UPS or BPS checked the checksum of what it made.
      done.patchedCrc = info.hasSource() && !header ? info.targetCrc : crc32(now.data(), now.size());
      applied->push_back(std::move(done));
    }
    applyTo = romName + " patched by " + patchLabel(patch);
  }
  // Removed only now, as a later patch may still be made for the data with its header. The smaller
  // of the two sizes keeps the erase inside rom if a patch has shortened it below headerSkip.
  if (header) rom.erase(rom.begin(), rom.begin() + std::min<std::size_t>(headerSkip, rom.size()));
  // Each patch was held to kMaxPatchTarget, which leaves room for a header. Data without one may
  // therefore still be up to 512 bytes too long here.
  if (rom.size() > kCartridgeCapacity) {
    return Status::failure("The patches of " + romName + " make a ROM of " + std::to_string(rom.size()) +
                           " bytes, more than the " + std::to_string(kCartridgeCapacity) +
                           " bytes a cartridge holds.");
  }
  return Status::success();
}

Status softPatchedLength(std::uint64_t romLength, std::uint32_t headerSkip,
                         std::span<const PatchSource> patches, const std::string& romName,
                         std::uint64_t& length) {
  // Follows the same flag as applySoftPatches, by sizes alone. For 1049088 bytes with a 512-byte
  // header, a UPS from 1048576 to 2097152 bytes clears the flag and gives 2097152. One from
  // 1049088 to 2097664 leaves it set, and the 512 bytes taken off at the end give 2097152 too.
  bool header = headerSkip > 0 && romLength >= headerSkip;
  length = romLength;
  std::vector<std::uint8_t> bytes;
  for (const PatchSource& patch : patches) {
    if (Status read = readPatchFile(patch, bytes); !read.ok()) return read;
    PatchInfo info;
    if (Status known = readPatchInfo(bytes, kMaxPatchTarget, info); !known.ok()) {
      return Status::failure(failureOf(patch, romName, known));
    }
    if (info.format == PatchFormat::Ips) {
      if (Status sized = ipsPatchedSize(bytes, length, kMaxPatchTarget, length); !sized.ok()) {
        return Status::failure(failureOf(patch, romName, sized));
      }
      continue;
    }
    // Which data it applies to is settled by checksums once the ROM is read; its size tells here.
    if (header && info.sourceSize == length - headerSkip) header = false;
    length = info.targetSize;
  }
  if (header) length -= std::min<std::uint64_t>(headerSkip, length);
  return Status::success();
}

RomInspection inspectPatchedData(std::span<const std::uint8_t> data) {
  RomInspection inspection = inspectRomBody(data.size(), data);
  // inspectRomBody derives headerSkip from the length, so patched data of 33280 bytes (32768 +
  // 512) would seem to carry a header and romSize would come out 512 short. The checksum and
  // header bits already cover the whole of data and need no change.
  inspection.headerSkip = 0;
  return inspection;
}

// On failure inspection is left untouched, but applied may already hold entries for the patches
// that succeeded before the failing one. Entries are appended, so a caller that wants only this
// ROM's passes an empty vector.
Status readPatchedRomFile(const std::string& path, std::span<const PatchSource> patches,
                          RomInspection& inspection, std::vector<AppliedPatch>& applied) {
  errno = 0;
  const FilePtr file = openRegularFileForReading(path);
  if (!file) return Status::failure("Can't read ROM " + path + ": " + openFailureReason(path, errno) + ".");
  const std::uint64_t length = fileLength(file.get()).value_or(0);
  // Tested before the buffer is allocated, so an oversized file costs no memory. The limit
  // includes the copier header, which is still part of the data here.
  if (length > kMaxPatchTarget) {
    return Status::failure("Can't patch " + path + ": it is larger than " + std::to_string(kMaxPatchTarget) +
                           " bytes, more than a cartridge holds.");
  }
  std::vector<std::uint8_t> rom(static_cast<std::size_t>(length));
  errno = 0;
  if (!seekTo(file.get(), 0) || std::fread(rom.data(), 1, rom.size(), file.get()) != rom.size()) {
    return Status::failure("Can't read ROM " + path + ": " +
                           (errno != 0 ? describeErrno(path, errno) : "it ended early") + ".");
  }
  const std::uint32_t headerSkip = copierHeaderSkip(static_cast<std::uint32_t>(roundedToFour(length)));
  if (Status patched = applySoftPatches(rom, headerSkip, patches, path, &applied); !patched.ok())
    return patched;
  inspection = inspectPatchedData(rom);
  return Status::success();
}

}  // namespace tarvos
