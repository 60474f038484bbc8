#pragma once
// The per-game settings record and the list row that carries it.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/latin1_letters.h"  // compareTitles, upperLatin1

namespace tarvos {

// Option bits of GameSettings::flags; bits 16 to 31 hold moreSettings.
inline constexpr std::uint32_t FLAG_MODE21 = 1;
inline constexpr std::uint32_t FLAG_PAL = 2;
inline constexpr std::uint32_t FLAG_SRAM = 4;
inline constexpr std::uint32_t FLAG_DIFFERENCE = 8;
inline constexpr std::uint32_t FLAG_16BIT = 16;

// A game's byte patches as text. Owned by the settings database and shared by reference with
// every entry copied from it; a build upper-cases it in place, which all sharers then see.
using PatchText = std::shared_ptr<std::string>;

inline constexpr std::size_t kTitleSize = 32;
inline constexpr std::size_t kTitleMaxLength = kTitleSize - 1;
using Title = std::array<char, kTitleSize>;

// Field order is also the order of the 64-byte header in the cartridge image.
struct GameSettings {
  Title title{};  // at most 31 characters; every byte behind the text is zero
  std::uint32_t romSize = 0;
  std::uint32_t crc = 0;
  std::uint32_t flags = 0;
  std::uint32_t evenMoreSettings = 0;
  std::uint32_t scrollAddress1 = 0;
  std::uint32_t scrollAddress2 = 0;
  std::int32_t scrollScale = 0;
  std::int32_t scrollOffset = 0;
  PatchText patchText;
};

// A patch file applied to a game's ROM data while the image is built (never to the ROM file):
// a file, or a member of the archive at path.
struct PatchSource {
  std::string path;
  std::string member;
  bool operator==(const PatchSource&) const = default;
};

struct GameEntry {
  std::shared_ptr<const std::string> directory;  // shared by the entries of one batch
  std::string fileName;
  // For a game read from an archive (directory/fileName): the member's path inside it.
  std::string member;
  // The member was the archive's only ROM when the game was added.
  bool onlyRomOfArchive = false;
  std::uint32_t headerSkip = 0;  // 0 or 512, of the ROM file (before any patch)
  GameSettings settings;
  // Applied in this order to the ROM data; settings.crc and romSize are those of the patched
  // data. Named by the user (patchesNamed), else found beside the ROM when it was added.
  std::vector<PatchSource> patches;
  bool patchesNamed = false;
};

// False for '|', CR and LF, which a title never holds: the database file uses them to separate
// fields and lines.
inline bool isTitleSafe(char c) { return c != '|' && c != '\r' && c != '\n'; }

// Whether a character typed or pasted into a title (a Unicode code point) may stay there: it is
// Latin-1, the character set of the handheld's font, and title-safe. Every edition's title field
// filters with this.
inline bool isTitleCharacter(char32_t c) { return c <= 0xFF && isTitleSafe(static_cast<char>(c)); }

// Sets the title to the first 31 bytes of text (up to any zero byte), zero-filling the rest;
// '|', CR and LF become spaces.
void setTitle(GameSettings& settings, std::string_view text);
// The title's text, up to its terminating zero.
std::string titleText(const GameSettings& settings);

inline std::uint32_t moreSettings(std::uint32_t flags) { return flags >> 16; }

// The row text of an entry: '*' when it has a patch text, ' ' otherwise, a space, the title.
std::string listLabel(const GameSettings& settings);
// The row text of an entry: as above, with '+' in place of the space behind the first character
// when patch files apply to it (" +Title", "*+Title").
std::string listLabel(const GameEntry& entry);

// Where the entry's ROM file (or the archive holding it) is: directory, separator, file name.
std::string romPath(const GameEntry& entry);

// Separates an archive's path from a member's name in a remembered path. No Windows path holds
// it, and a reader that knows no archives finds no file of that name.
inline constexpr char kMemberSeparator = '|';

// How the remembered list names the game: its path; for a member of an archive of several ROMs,
// the archive's path, '|' and the member ("roms/set.zip|game.sfc").
std::string rememberedPath(const GameEntry& entry);

// The file name as the window shows it: the file's name, or "member in archive" for a member,
// followed by " + " and each patch file's name when patches apply ("Game.sfc + Game.bps").
std::string fileNameLabel(const GameEntry& entry);

}  // namespace tarvos
