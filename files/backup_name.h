#pragma once
// The names under which a replaced file is kept for good: "<name>.bak" first, then
// "<name>.1.bak", "<name>.2.bak" and so on; none is ever replaced.
#include <string>
#include <string_view>

#include "file_name.h"

namespace tarvos {

std::string backupName(std::string_view name, unsigned number);
// Whether fileName is one of the backup names of name (letter case ignored on Windows).
bool isBackupName(std::string_view fileName, std::string_view name);

}  // namespace tarvos
