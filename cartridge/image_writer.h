#pragma once
// The cartridge image: the five asset blocks, the game count (32-bit little-endian), then per
// game a 64-byte header made from its settings and its ROM data with the copier header left
// out and its patch text applied.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "assets.h"
#include "files/byte_sink.h"
#include "core/cartridge_size.h"
#include "core/game.h"
#include "core/settings_store.h"
#include "files/status.h"

namespace tarvos {

inline constexpr std::uint32_t kRomHeaderSize = 64;

// The 64 header bytes of one game: title upper-cased, scale as 8.8 fixed point.
std::array<std::uint8_t, kRomHeaderSize> makeRomHeader(const GameSettings& settings);
// max(scale, 0) * 256 / 100, clamped to 2147483647.
std::int32_t headerScale(std::int32_t scrollScale);

// Every row's file opens and still has the size it had when the game was added (a member of
// an archive: the archive opens; the member's size is checked as it is read); the message
// names the first file that fails and why.
Status checkRomFiles(const std::vector<GameEntry*>& entries);

// The exact size of the image writeCartridgeImage writes from these entries and the asset files
// of workingDirectory as they are now.
std::uint64_t cartridgeImageSize(const std::vector<GameEntry*>& entries, const std::string& workingDirectory);

// Writes the whole image to out, reading each game's data once, reporting progress as it goes
// (write_progress.h). Stops at the first failure.
// With inspectInto, each entry is inspected from the data read for it and takes its settings
// from that store (the stored record, or defaults the store learns); its headerSkip and romSize
// must already be those its file's length gives.
Status writeCartridgeImage(ByteSink& out, const std::vector<GameEntry*>& entries,
                           const std::string& workingDirectory, const MissingAssetWarning& warn,
                           SettingsStore* inspectInto = nullptr);

}  // namespace tarvos
