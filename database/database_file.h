#pragma once
// The settings database on disk: one text line per game, fields separated by "|":
//   crc|title|flags|evenMoreSettings|scrollAddress1|scrollAddress2|scrollScale|scrollOffset
// in hexadecimal (crc with 8 digits), optionally followed by the game's patch text, which
// begins with its own "|". Lines end with CR LF; the reader also takes a lone LF.
#include <string>
#include <string_view>

#include "core/status.h"
#include "settings_database.h"

namespace tarvos {

// Reads every line into the store; a later line with the same crc replaces an earlier one.
// A missing file is no error (a first run has none); a file that exists but cannot be read is.
Status loadDatabaseFile(SettingsDatabase& database, const std::string& path);

// Replaces the file with every record of the store, sorted by title without regard to case.
// The old file stays intact unless the new one was written completely.
Status saveDatabaseFile(const SettingsDatabase& database, const std::string& path);

// The parts of the above that work on text, for tests and benchmarks.
void readDatabaseText(SettingsDatabase& database, std::string_view text);
std::string formatDatabaseText(const SettingsDatabase& database);

}  // namespace tarvos
