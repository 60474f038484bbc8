#pragma once
// The files a working directory keeps for every build made there: the settings database and its
// copies, the settings file, the lock file and the asset files. No command writes over them,
// except the one that exists to write that file.
#include <array>
#include <string>
#include <string_view>

namespace tarvos {

inline constexpr std::string_view kDatabaseFileName = "tarvos.dat";
inline constexpr std::string_view kSettingsFileName = "tarvos.ini";
// The same names as the asset table's rows (image/assets.h), in its order.
inline constexpr std::array<std::string_view, 5> kAssetFileNames = {
    "tarvos.bin", "background.bin", "background.pal", "font.bin", "font.pal"};

// The copies a save keeps of a database file it could not read whole, for a file called name:
// "<name>.bak" first, then "<name>.1.bak", "<name>.2.bak" and so on; none is ever replaced.
std::string databaseCopyName(std::string_view name, unsigned number);
// Whether two file names are one (letter case ignored on Windows, whose file systems do).
bool sameFileName(std::string_view a, std::string_view b);
// Whether fileName is one of those names (letter case ignored on Windows).
bool isDatabaseCopyName(std::string_view fileName, std::string_view name);
// Whether fileName is one a working directory keeps: the database or one of its copies, the
// settings file, the lock file or an asset file (letter case ignored on Windows).
bool isKeptFileName(std::string_view fileName);

}  // namespace tarvos
