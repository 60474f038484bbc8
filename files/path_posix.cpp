/*
 * Without drive letters, directoryOf never takes its drive branch here.
 */
#include "path.h"

namespace tarvos {

bool isDriveOnly(std::string_view) { return false; }

}  // namespace tarvos
