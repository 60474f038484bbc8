#pragma once
// Turns one ROM file into a game entry with its stored settings, or with defaults that the
// store learns at once.
#include <memory>
#include <string>
#include <string_view>

#include "game.h"
#include "rom_file.h"
#include "settings_store.h"

namespace tarvos {

// The title a game gets from its file name: the name in Latin-1 (fileNameToLatin1), at most 31
// characters of it, cut at the last dot, '_' after the first character made a space, one
// trailing space dropped. "|", CR and LF, which a title may never hold, become spaces.
Title makeTitleFromFileName(std::string_view fileName);

// The settings of a game the store does not hold yet.
GameSettings defaultSettings(const RomInspection& inspection, std::string_view fileName);

// The file at directory/fileName as a new entry; null when it cannot be opened or is not a
// regular file of at most kMaxRomFileLength bytes, in which case neither the store nor anything else changes.
std::unique_ptr<GameEntry> makeGameEntry(std::shared_ptr<const std::string> directory,
                                         std::string_view fileName, SettingsStore& store);

}  // namespace tarvos
