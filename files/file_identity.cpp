/*
 * Compares two paths by file identity; two missing files never match.
 */
#include "file_identity.h"

namespace tarvos {

bool isSameFile(const std::string& a, const std::string& b) {
  const auto first = fileIdentity(a);
  return first && first == fileIdentity(b);
}

}  // namespace tarvos
