/*
 * Compares names and folds path text without regard to letter case.
 */
#include <cctype>
#include <cwctype>

#include "file_name.h"

namespace tarvos {

bool sameFileName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // The cast keeps bytes above 127 from reaching tolower as negative values, which it does not
    // accept.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

std::filesystem::path::string_type foldedForComparison(std::filesystem::path::string_type text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
  return text;
}

}  // namespace tarvos
