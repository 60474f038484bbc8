/*
 * Decides which members of an archive are ROMs and hands out their bytes. Both forEachRomMember
 * functions open a reader and leave the walk to visitRomMembers, which judges a member by its
 * name, then its length, and by its bytes only where those leave it open.
 * ArchiveMemberSource::read fetches one member by name and keeps its reader between calls, so
 * requests in archive order share one pass. Both walks charge the members that hold no ROM to a
 * running total through passMember, which ends the walk once they cost too much.
 */
#include "rom_archive.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <optional>

#include "files/file.h"
#include "files/path.h"
#include "rom_file.h"

namespace tarvos {
namespace {

// What release packs carry beside their ROMs: texts, notes and pictures.
constexpr std::array<std::string_view, 31> kSkippedExtensions = {
    "txt",  "nfo", "diz", "doc", "docx", "md",   "htm",  "html", "pdf", "rtf", "xml",
    "json", "ini", "cfg", "log", "sfv",  "md5",  "sha1", "csv",  "png", "jpg", "jpeg",
    "gif",  "bmp", "ico", "tif", "tiff", "webp", "svg",  "pcx",  "tga"};

// One bank of a LoROM game: the smallest SNES ROM there is.
constexpr std::uint64_t kBankSize = 0x8000;

std::string lowerCase(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

std::uint64_t dataBehindCopierHeader(std::uint64_t length) {
  // A remainder of 512 bytes or more over whole 32 KiB banks is taken to include a 512-byte
  // header: 33280 bytes leave 512 over and count as 32768, while 32768 leave none and count in
  // full.
  const std::uint64_t rounded = (length + 3) & ~std::uint64_t{3};
  const std::uint64_t skip = (rounded & 0x7FFF) >= 512 ? 512 : 0;
  // Rounding up can make skip larger than the length: 510 rounds to 512, and 510 - 512 would wrap
  // around, so the result is 0.
  return length > skip ? length - skip : 0;
}

std::string archiveFailure(const std::string& path, const Status& reason) {
  return "Can't read the archive " + path + ": " + reason.message() + ".";
}

std::string memberFailure(const std::string& path, std::string_view member, const std::string& reason) {
  return "Can't read " + describeMember(path, member) + ": " + reason + ".";
}

// Counts what passing a member that holds no ROM costs; fails, naming the archive, once the
// members passed would decompress more than kMaxPassedArchiveBytes. Called before the reader
// moves past the member, so a refused archive's members are never decompressed.
Status passMember(const ArchiveReader& reader, const ArchiveMemberHeader& header, const std::string& path,
                  std::uint64_t& passed) {
  // Only a reader that decompresses what it passes adds to the total, and a member of unstated
  // size adds nothing.
  if (!reader.passingDecompresses() || !header.size) return Status::success();
  passed += *header.size;
  if (passed <= kMaxPassedArchiveBytes) return Status::success();
  return Status::failure(archiveFailure(
      path, Status::failure("it is refused as a bomb: its members that hold no ROM would take more than " +
                            std::to_string(kMaxPassedArchiveBytes) + " bytes to decompress")));
}

Status visitRomMembers(ArchiveReader& reader, const std::string& path, MemberData mode,
                       const std::function<Status(const RomMember&)>& visit) {
  // One buffer serves every member and member.data points into it, so visit must copy whatever it
  // keeps after it returns.
  std::vector<std::uint8_t> buffer;
  bool any = false;
  std::uint64_t passed = 0;
  while (const std::optional<ArchiveMemberHeader> header = reader.next()) {
    // This comes before the encryption test, so an encrypted text file does not make the whole
    // archive fail.
    if (!header->regularFile || isSkippedMemberName(header->name)) {
      if (Status cost = passMember(reader, *header, path, passed); !cost.ok()) return cost;
      continue;
    }
    if (header->encrypted) return Status::failure(memberFailure(path, header->name, "it is encrypted"));
    // A stated size over the limit is refused before any decompression; for an unstated one the
    // limit is given to readData.
    if (header->size && *header->size > kCartridgeCapacity) {
      return Status::failure(memberFailure(
          path, header->name, "it is larger than " + std::to_string(kCartridgeCapacity) + " bytes"));
    }
    RomMember member;
    member.name = header->name;
    // In a listing, a member of 40000 bytes is a ROM by its length and stays unread, while one of
    // 20000 needs the layout test and so its bytes.
    const bool read = mode == MemberData::Always || !header->size || !lengthDecidesRomMember(*header->size);
    if (read) {
      bool tooLarge = false;
      if (Status got = reader.readData(buffer, kCartridgeCapacity, tooLarge); !got.ok()) {
        return Status::failure(tooLarge ? memberFailure(path, header->name, got.message())
                                        : archiveFailure(path, got));
      }
      member.length = buffer.size();
      member.data = buffer;
    } else {
      member.length = *header->size;
    }
    // An unread member arrives here with empty data, which is enough because its length has
    // already decided.
    if (!looksLikeRomMember(member.name, member.length, member.data)) continue;
    any = true;
    if (Status visited = visit(member); !visited.ok()) return visited;
  }
  // The loop ends both at the last member and on a failure, so the status is asked before any is:
  // otherwise a damaged archive could be said to hold no ROM. Members visited before the failure
  // have already been handed over.
  if (Status status = reader.status(); !status.ok()) return Status::failure(archiveFailure(path, status));
  if (!any) return Status::failure("The archive " + path + " holds no ROM.");
  return Status::success();
}

}  // namespace

bool isArchivePath(std::string_view path) {
  const std::string_view base = fileNameOf(path);
  // The last dot decides: "game.sfc.gz" is an archive, "game.zip.bak" is not.
  const std::size_t dot = base.find_last_of('.');
  if (dot == std::string_view::npos) return false;
  const std::string extension = lowerCase(base.substr(dot + 1));
  return extension == "zip" || extension == "7z" || extension == "gz";
}

std::string_view memberFileNameOf(std::string_view memberName) {
  const std::size_t slash = memberName.find_last_of('/');
  return slash == std::string_view::npos ? memberName : memberName.substr(slash + 1);
}

bool isSkippedMemberName(std::string_view memberName) {
  const std::string_view base = memberFileNameOf(memberName);
  const std::size_t dot = base.find_last_of('.');
  // A name without a dot is not skipped, so a file called "README" is left to the length and
  // layout tests.
  if (dot == std::string_view::npos) return false;
  const std::string extension = lowerCase(base.substr(dot + 1));
  return std::find(kSkippedExtensions.begin(), kSkippedExtensions.end(), extension) !=
         kSkippedExtensions.end();
}

bool lengthDecidesRomMember(std::uint64_t length) { return dataBehindCopierHeader(length) >= kBankSize; }

bool looksLikeRomMember(std::string_view memberName, std::uint64_t length,
                        std::span<const std::uint8_t> data) {
  if (isSkippedMemberName(memberName)) return false;
  if (lengthDecidesRomMember(length)) return true;
  return passesLayoutTestInData(data);
}

Status forEachRomMember(const std::string& path, MemberData mode,
                        const std::function<Status(const RomMember&)>& visit) {
  // errno is cleared so that the reason given cannot stem from an older failure. The file is
  // opened here only to learn whether it can be; openArchive is given the path again.
  errno = 0;
  if (!openRegularFileForReading(path)) {
    return Status::failure("Can't read the archive " + path + ": " + openFailureReason(path, errno) + ".");
  }
  Status error = Status::success();
  std::unique_ptr<ArchiveReader> reader = openArchive(path, error);
  if (!reader) return Status::failure(archiveFailure(path, error));
  return visitRomMembers(*reader, path, mode, visit);
}

Status forEachRomMemberInMemory(const std::uint8_t* data, std::size_t size, std::string_view kind,
                                MemberData mode, const std::function<Status(const RomMember&)>& visit) {
  Status error = Status::success();
  std::unique_ptr<ArchiveReader> reader = openArchiveInMemory(data, size, kind, error);
  // With no path to name, kind takes its place: "Can't read the archive .zip: ...".
  if (!reader) return Status::failure(archiveFailure(std::string(kind), error));
  return visitRomMembers(*reader, std::string(kind), mode, visit);
}

Status ArchiveMemberSource::read(const std::string& archivePath, const std::string& member,
                                 std::vector<std::uint8_t>& into) {
  // Twice at most: on from where the last read stopped, then from the start.
  for (int pass = 0; pass < 2; ++pass) {
    // With members a, b and c, reading b and then c goes on with the same reader. Asking for a
    // after that runs to the end in pass 0, and pass 1 opens the archive again and finds it.
    if (!reader_ || path_ != archivePath || pass == 1) {
      reader_.reset();
      path_ = archivePath;
      errno = 0;
      if (!openRegularFileForReading(archivePath)) {
        return Status::failure(describeMember(archivePath, member) +
                               " cannot be opened: " + openFailureReason(archivePath, errno) + ".");
      }
      Status error = Status::success();
      reader_ = openArchive(archivePath, error);
      if (!reader_) return Status::failure(memberFailure(archivePath, member, error.message()));
      passed_ = 0;
      // A new reader starts at the first member, so a second pass could find nothing more; this
      // ends the loop after the present one.
      pass = 1;
    }
    while (const std::optional<ArchiveMemberHeader> header = reader_->next()) {
      if (header->name != member || !header->regularFile) {
        // Passing a member that may be a ROM is not charged, so a build that picks a late ROM is
        // not refused for the ROMs before it.
        if (!header->regularFile || isSkippedMemberName(header->name)) {
          if (Status cost = passMember(*reader_, *header, archivePath, passed_); !cost.ok()) {
            reader_.reset();
            return cost;
          }
        }
        continue;
      }
      if (header->encrypted) return Status::failure(memberFailure(archivePath, member, "it is encrypted"));
      bool tooLarge = false;
      if (Status got = reader_->readData(into, kCartridgeCapacity, tooLarge); !got.ok()) {
        // The reader is dropped, so the next call opens the archive anew instead of going on from
        // a failed read.
        reader_.reset();
        return Status::failure(memberFailure(archivePath, member, got.message()));
      }
      // The reader stays behind this member for the next call. If the archive holds the name
      // twice, asking again right away gives the second one.
      return Status::success();
    }
    if (Status status = reader_->status(); !status.ok()) {
      reader_.reset();
      return Status::failure(memberFailure(archivePath, member, status.message()));
    }
  }
  reader_.reset();
  return Status::failure(memberFailure(archivePath, member, "it is no longer in the archive"));
}

std::pair<std::string, std::string> splitRememberedPath(std::string_view value) {
  const std::string whole(value);
  // Without a bar there is nothing to cut, and the disk is not asked.
  if (value.find('|') == std::string_view::npos) return {whole, {}};
  std::error_code error;
  const auto present = [&](const std::string& path) {
    return std::filesystem::is_regular_file(fileStatus(path, error));
  };
  // Some platforms allow a bar in file names, so an existing file with the whole name wins over
  // any cut.
  if (present(whole)) return {whole, {}};
  std::optional<std::size_t> firstArchive;
  // For "a|b.zip|c.sfc" the first bar leaves "a", which is no archive name, and the second leaves
  // "a|b.zip"; if that file exists, the member is "c.sfc". Later bars stay part of the member's
  // name.
  for (std::size_t bar = value.find('|'); bar != std::string_view::npos; bar = value.find('|', bar + 1)) {
    const std::string archive(value.substr(0, bar));
    if (!isArchivePath(archive)) continue;
    if (present(archive)) return {archive, std::string(value.substr(bar + 1))};
    if (!firstArchive) firstArchive = bar;
  }
  // When no archive named in the value exists, the first cut that gives an archive name is used,
  // so a missing archive still comes back apart from its member.
  if (!firstArchive) return {whole, {}};
  return {std::string(value.substr(0, *firstArchive)), std::string(value.substr(*firstArchive + 1))};
}

std::string describeMember(const std::string& archivePath, std::string_view member) {
  return std::string(member) + " in the archive " + archivePath;
}

}  // namespace tarvos
