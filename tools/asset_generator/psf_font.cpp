/*
 * Turns the bytes of a console font into a PsfFont that is looked up by character. readPsfFont
 * gathers the unpacked file in memory and hands it to parsePsfFont, which checks the header,
 * copies the glyph rows and then fills glyphOf, either one to one or through parseUnicodeTable.
 * PsfFont::glyph goes from character to index to rows. A failed parse can leave the font partly
 * filled, so the Status decides whether it may be used.
 */
#include "asset_generator/psf_font.h"

#include <zlib.h>

#include <cerrno>
#include <memory>

#include "files/file.h"

namespace tarvos::assetgen {
namespace {

constexpr std::uint8_t kMagic0 = 0x36;
constexpr std::uint8_t kMagic1 = 0x04;
constexpr std::uint8_t kMode512 = 0x01;
constexpr std::uint8_t kModeHasTable = 0x02;
constexpr std::uint8_t kModeHasSequences = 0x04;
constexpr std::size_t kHeaderSize = 4;
constexpr std::uint16_t kTableSeparator = 0xFFFF;
constexpr std::uint16_t kTableSequenceStart = 0xFFFE;

// Glyph by glyph: the characters it draws, each list ended by 0xFFFF. After 0xFFFE come
// sequences of combining characters, which a single character cell cannot use.
Status parseUnicodeTable(std::span<const std::uint8_t> table, const std::string& name, PsfFont& font) {
  std::size_t at = 0;
  for (std::size_t glyph = 0; glyph < font.glyphs.size(); ++glyph) {
    bool inSequences = false;
    for (;;) {
      // Each glyph needs its own separator, even when it lists no characters, so a table that
      // stops short fails here instead of being read past its end.
      if (at + 2 > table.size()) {
        return Status::failure(name + ": the font's Unicode table ends early.");
      }
      const auto value = static_cast<std::uint16_t>(table[at] | table[at + 1] << 8);
      at += 2;
      if (value == kTableSeparator) break;
      // Stays set until the glyph's separator, so the members of a sequence are skipped rather
      // than taken as single characters.
      if (value == kTableSequenceStart) inSequences = true;
      if (!inSequences) font.glyphOf.emplace(char32_t{value}, glyph);  // the first glyph wins
    }
  }
  return Status::success();
}

struct GzCloser {
  void operator()(gzFile file) const { gzclose(file); }
};

}  // namespace

std::span<const std::uint8_t> PsfFont::glyph(char32_t character) const {
  const auto found = glyphOf.find(character);
  if (found == glyphOf.end()) return {};
  // A view into glyphs, good only while the font lives and its glyphs are unchanged.
  return glyphs[found->second];
}

Status parsePsfFont(std::span<const std::uint8_t> bytes, const std::string& name, PsfFont& font) {
  font = PsfFont{};
  if (bytes.size() < kHeaderSize || bytes[0] != kMagic0 || bytes[1] != kMagic1) {
    return Status::failure(name + ": not a PC Screen Font (version 1) file.");
  }
  const std::uint8_t mode = bytes[2];
  font.height = bytes[3];
  if (font.height == 0) return Status::failure(name + ": the font's glyphs have no rows.");
  const std::size_t count = (mode & kMode512) != 0 ? 512 : 256;
  const std::size_t glyphBytes = count * font.height;
  // A font of 256 glyphs with 16 rows needs at least 4 + 4096 = 4100 bytes.
  if (bytes.size() < kHeaderSize + glyphBytes) {
    return Status::failure(name + ": the file ends inside the font's glyphs.");
  }
  for (std::size_t i = 0; i < count; ++i) {
    const auto first = bytes.begin() + static_cast<std::ptrdiff_t>(kHeaderSize + i * font.height);
    font.glyphs.emplace_back(first, first + static_cast<std::ptrdiff_t>(font.height));
  }
  if ((mode & (kModeHasTable | kModeHasSequences)) == 0) {
    // Without a table, glyph n draws character n.
    for (std::size_t i = 0; i < count; ++i) font.glyphOf.emplace(static_cast<char32_t>(i), i);
    return Status::success();
  }
  return parseUnicodeTable(bytes.subspan(kHeaderSize + glyphBytes), name, font);
}

Status readPsfFont(const std::string& path, PsfFont& font) {
  // gzopen reads plain files unchanged, so both forms of the font come through here.
  errno = 0;
  const std::unique_ptr<gzFile_s, GzCloser> file(gzopen(path.c_str(), "rb"));
  // gzopen can fail without setting errno; the 0 set above keeps an older error out of the
  // message.
  if (!file) return Status::failure("Can't read " + describeErrno(path, errno));
  std::vector<std::uint8_t> bytes;
  std::uint8_t buffer[16384];
  for (;;) {
    const int got = gzread(file.get(), buffer, sizeof buffer);
    if (got < 0) {
      int code = 0;
      const char* reason = gzerror(file.get(), &code);
      // The reason text belongs to the open file, so it is copied into the message before the
      // return closes it.
      return Status::failure("Can't read " + path + ": " + reason);
    }
    if (got == 0) break;
    bytes.insert(bytes.end(), buffer, buffer + got);
  }
  return parsePsfFont(bytes, path, font);
}

}  // namespace tarvos::assetgen
