#pragma once
// ROMs inside .zip, .7z and .gz archives: which members count as ROMs, reading them once, and
// reading one of them again when an image is built.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "archive_reader.h"
#include "cartridge_size.h"
#include "files/status.h"

namespace tarvos {

// Whether the path names a file that is read as an archive: its name ends in .zip, .7z or .gz
// (any letter case). Every other file is a ROM file as it stands.
bool isArchivePath(std::string_view path);

// A member's own name: what follows the last '/' of its name in the archive.
std::string_view memberFileNameOf(std::string_view memberName);

// No member larger than kCartridgeCapacity is decompressed: no image can hold it.
// An archive whose members that hold no ROM would take more than this to pass (256 MiB
// decompressed, in a .7z whose members share one stream) is refused as a bomb before any of it.
inline constexpr std::uint64_t kMaxPassedArchiveBytes = 268435456;

// Members named as texts, pictures or release notes (.txt, .nfo, .png, ...) are never games.
bool isSkippedMemberName(std::string_view memberName);

// Whether a member counts as a ROM: it is not skipped by its name, and it holds at least one
// 32 KiB bank of data behind its copier header or a header window passes its layout test.
// data may be empty when only the length is known and the length alone decides.
bool looksLikeRomMember(std::string_view memberName, std::uint64_t length,
                        std::span<const std::uint8_t> data);
// Whether the length alone decides looksLikeRomMember for a member not skipped by its name.
bool lengthDecidesRomMember(std::uint64_t length);

struct RomMember {
  std::string name;
  std::uint64_t length = 0;
  // The member's bytes; empty when they were not needed (see forEachRomMember).
  std::span<const std::uint8_t> data;
};

enum class MemberData {
  Always,      // every ROM member is read and handed over with its bytes
  WhenNeeded,  // only members whose stated length cannot decide are read (a listing)
};

// Calls visit for each ROM member of the archive at path, in the archive's order. Fails, with a
// message naming the archive, when it cannot be read or is damaged, when a member that might
// be a ROM is encrypted or larger than kCartridgeCapacity (refused before decompressing
// more than that), when its other members would take more than kMaxPassedArchiveBytes to pass,
// when it holds no ROM, or with the first failure visit gives.
Status forEachRomMember(const std::string& path, MemberData mode,
                        const std::function<Status(const RomMember&)>& visit);

// The same for an archive in memory; kind names its form as a file name would (".zip").
Status forEachRomMemberInMemory(const std::uint8_t* data, std::size_t size, std::string_view kind,
                                MemberData mode, const std::function<Status(const RomMember&)>& visit);

// Reads members of archives again at build time. Members asked for in archive order are read
// in one pass through the archive; any other order opens it again.
class ArchiveMemberSource {
public:
  // Replaces into with the member's bytes. The failure names the archive and the member: the
  // archive cannot be opened or is damaged, the member is gone, encrypted or too large.
  Status read(const std::string& archivePath, const std::string& member, std::vector<std::uint8_t>& into);

private:
  std::string path_;
  std::unique_ptr<ArchiveReader> reader_;
  std::uint64_t passed_ = 0;  // what the members passed in this pass through it cost
};

// A remembered path split into the file's path and a member's name, empty for none: the value
// is cut at the first '|' whose left part names an archive that is there (else at the first
// whose left part names an archive at all); a value that names a file as a whole is not cut.
std::pair<std::string, std::string> splitRememberedPath(std::string_view value);

// "member in the archive path", as messages name a member.
std::string describeMember(const std::string& archivePath, std::string_view member);

}  // namespace tarvos
