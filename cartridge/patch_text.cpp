#include "patch_text.h"

#include <cstring>
#include <string_view>

#include "core/scan_number.h"

namespace tarvos {
namespace {

// Only 0-9 and capital A-F count: the text is upper-cased before it is parsed.
int byteDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void upperCaseInPlace(std::string& text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
}

}  // namespace

int hexPairValue(char first, char second) {
  const int high = byteDigitValue(first);
  const int low = byteDigitValue(second);
  if (high < 0 || low < 0) return -1;
  return high * 16 + low;
}

void applyPatchText(std::uint8_t* data, std::int32_t size, std::string& text) {
  upperCaseInPlace(text);
  // The text ends at its first zero byte, as a stored C text would.
  const std::string_view view(text.c_str(), std::strlen(text.c_str()));

  std::size_t pos = 0;
  while (pos < view.size()) {
    // One character is passed over: the introducing "|" first, then the character that ended
    // the previous run.
    ++pos;

    std::size_t numberPos = pos;
    const std::optional<std::uint32_t> number = scanHex(view, numberPos);
    if (!number) return;
    // Kept wider than 32 bits so that stepping past the largest offset cannot wrap around.
    std::int64_t offset = static_cast<std::int32_t>(*number);

    const std::size_t equals = view.find('=', pos);
    if (equals == std::string_view::npos) return;
    pos = equals + 1;
    // A run that starts before the data stores nothing, even where it would reach offset 0.
    const bool startsInside = offset >= 0;

    while (pos + 1 < view.size()) {
      const int value = hexPairValue(view[pos], view[pos + 1]);
      if (value < 0) break;
      // A pair outside the data is read over, so the rest of the text parses as usual.
      if (startsInside && offset < size) data[offset] = static_cast<std::uint8_t>(value);
      ++offset;
      pos += 2;
    }
  }
}

}  // namespace tarvos
