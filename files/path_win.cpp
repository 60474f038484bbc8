#include "path.h"

namespace tarvos {

// "C:" alone names the drive's current directory, not its root.
bool isDriveOnly(std::string_view directory) { return directory.size() == 2 && directory[1] == ':'; }

}  // namespace tarvos
