#pragma once
// Turns one ROM file into a game entry with its stored settings, or with defaults that the
// store learns at once.
#include <cstdio>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "game.h"
#include "rom_file.h"
#include "soft_patches.h"
#include "settings_store.h"
#include "files/status.h"

namespace tarvos {

// The title a game gets from its file name: the name in Latin-1 (fileNameToLatin1) without the
// dump tags in "()" and "[]" that end its name before the extension, at most 31 characters of
// it, cut at the last dot, '_' after the first character made a space, one
// trailing space dropped. "|", CR and LF, which a title may never hold, become spaces.
Title makeTitleFromFileName(std::string_view fileName);

// The settings of a game the store does not hold yet.
GameSettings defaultSettings(const RomInspection& inspection, std::string_view fileName);

// The file at directory/fileName as a new entry; null when it cannot be opened or is not a
// regular file of at most kMaxRomFileLength bytes, in which case neither the store nor anything else changes.
std::unique_ptr<GameEntry> makeGameEntry(std::shared_ptr<const std::string> directory,
                                         std::string_view fileName, SettingsStore& store);

// Gives the entry its settings for the inspected data: the stored record of its crc, or the
// defaults with a title made from titleName, which the store learns at once; then headerSkip
// and romSize from the inspection.
void settleEntry(GameEntry& entry, const RomInspection& inspection, std::string_view titleName,
                 SettingsStore& store);

// A cartridge image given where a ROM is expected is refused: it would otherwise be added as one
// large game. It is known by its name (".gba" in any letter case) or, whatever its name, by its
// layout behind one of the engine sizes the caller knows (the built-in engine's, tarvos.bin's):
// four size-prefixed blocks, a game count and that many records that end exactly at the end.
bool isCartridgeImageName(std::string_view fileName);
bool hasCartridgeImageLayout(const std::string& path, std::span<const std::uint64_t> engineSizes);
// The same of a file opened already; its position is left anywhere.
bool hasCartridgeImageLayout(std::FILE* file, std::span<const std::uint64_t> engineSizes);
bool isCartridgeImage(const std::string& path, std::span<const std::uint64_t> engineSizes);
// The message a refused cartridge image gets, naming the command that takes it apart.
std::string cartridgeImageRefusal(const std::string& path);

// Whether a file can be an SNES ROM. One smaller than one 32 KiB bank of data behind its copier
// header, with no plausible internal header in either window, cannot: it is refused. A larger
// one without such a header is added, with a note (a ROM dumped oddly, or no game at all).
enum class RomVerdict { Plausible, NoHeader, NotARom };
RomVerdict judgeRom(std::uint64_t length, bool headerFound);
// The refusal of a file that cannot be a ROM, and the note on one without a header; what names
// the file or the member of an archive.
std::string notARomRefusal(const std::string& what);
std::string noHeaderNote(const std::string& what);
// The verdict on a file on disk from its length and its two header windows alone (two small
// reads): for a caller that reads the file later as a whole (tarvos-cli build).
RomVerdict judgeRomFile(const std::string& path, std::uint64_t length);

// The same game twice: for each game of the list from firstNew on whose crc a game before it in
// the list has, a note naming both files.
std::vector<std::string> sameGameNotes(const std::vector<const GameEntry*>& list, std::size_t firstNew);

// What adding one file gives: its games, or the reason it was refused.
struct AddedGames {
  std::vector<std::unique_ptr<GameEntry>> entries;
  Status status = Status::success();
};

// A ROM file gives what makeGameEntry gives: one entry, or none (and success) when it cannot be
// opened; a file that cannot be a ROM (judgeRom) is refused with notARomRefusal. A cartridge image
// (isCartridgeImage with engineSizes) is refused with cartridgeImageRefusal. An archive (isArchivePath) gives
// one entry per ROM member in the archive's order, titled after the member's file name; only the member named
// by onlyMember when one is named. An archive that cannot be read, is damaged, holds an encrypted or too
// large member or no ROM (or not the member asked for) is refused: no entry, a message naming it, the store
// unchanged.
AddedGames makeGameEntries(const std::shared_ptr<const std::string>& directory, std::string_view fileName,
                           SettingsStore& store, std::string_view onlyMember = {},
                           std::span<const std::uint64_t> engineSizes = {});

// What makeGameEntries reads of one file, before any store is asked: the inspection of each of
// its ROMs in order, or the reason it was refused. Reading changes nothing but the result, so
// several files can be read at once on different threads.
struct ReadGames {
  struct Rom {
    std::string member;        // empty for a ROM file
    RomInspection inspection;  // of the patched data when it has patches
    // Its patches, in order, and what each did; the ROM file's own copier header.
    std::vector<PatchSource> patches = {};
    std::vector<AppliedPatch> applied = {};
    std::uint32_t fileHeaderSkip = 0;
  };
  std::vector<Rom> roms;
  bool patchesNamed = false;
  // Patches found but not applied, in words (see FoundPatches).
  std::vector<std::string> notes;
  bool fromArchive = false;
  bool onlyRomOfArchive = false;  // an archive read whole held this one ROM
  Status status = Status::success();
};
// The patches a ROM file (or an archive of one ROM) gets: those named (named set), else those
// found beside it in folder (null: its folder is listed).
struct PatchChoice {
  const std::vector<PatchSource>* named = nullptr;
  const PatchFolder* folder = nullptr;
};
ReadGames readGames(const std::string& path, std::string_view onlyMember = {},
                    std::span<const std::uint64_t> engineSizes = {}, PatchChoice patches = {});
// The entries of what was read from directory/fileName, in its order, each settled with the
// store (settleEntry); readGames then this is makeGameEntries.
AddedGames settleGames(const ReadGames& read, const std::shared_ptr<const std::string>& directory,
                       std::string_view fileName, SettingsStore& store);

// One file of a list to make entries of: directory/fileName, or only the member named of an
// archive.
struct GameFile {
  std::shared_ptr<const std::string> directory;
  std::string fileName;
  std::string member;
  // Patches named for it, used instead of those beside it.
  std::vector<PatchSource> patches = {};
  bool patchesNamed = false;
};
// makeGameEntries for each file, in the list's order, with the same result as one call after the
// other: the files are read at once on a few threads, and the store is asked on the calling
// thread, in order, once all are read.
std::vector<AddedGames> makeGameEntriesOfFiles(const std::vector<GameFile>& files, SettingsStore& store,
                                               std::span<const std::uint64_t> engineSizes = {});
// Its two steps, for a caller that reads the files ahead of asking the store: readGames of each
// file, at once on a few threads, then settleGames of each (read holds what was read of each
// file, in the same order) in the list's order on the calling thread.
std::vector<ReadGames> readGamesOfFiles(const std::vector<GameFile>& files,
                                        std::span<const std::uint64_t> engineSizes = {});
std::vector<AddedGames> settleGamesOfFiles(const std::vector<ReadGames>& read,
                                           const std::vector<GameFile>& files, SettingsStore& store);

}  // namespace tarvos
