/*
 * Compares names byte for byte and returns path text unchanged, keeping case significant.
 */
#include "file_name.h"

namespace tarvos {

bool sameFileName(std::string_view a, std::string_view b) { return a == b; }

std::filesystem::path::string_type foldedForComparison(std::filesystem::path::string_type text) {
  return text;
}

}  // namespace tarvos
