// Number scanning as scanf's "%x" and "%i" do it, checked against the C library's strtoull
// (which follows the same rules) wherever the number fits 64 bits.
#include <cerrno>
#include <cstdlib>
#include <string>

#include "core/scan_number.h"
#include "fuzz_support.h"

namespace {

void compare(const std::string& text, bool hexadecimal) {
  std::size_t pos = 0;
  const auto ours = hexadecimal ? tarvos::scanHex(text, pos) : tarvos::scanInteger(text, pos);
  if (!ours) {
    FUZZ_CHECK(pos == 0);
    return;
  }
  FUZZ_CHECK(pos > 0 && pos <= text.size());
  errno = 0;
  char* end = nullptr;
  const unsigned long long theirs = std::strtoull(text.c_str(), &end, hexadecimal ? 16 : 0);
  if (errno == ERANGE) return;  // beyond 64 bits the library holds the value at its maximum
  FUZZ_CHECK(*ours == static_cast<std::uint32_t>(theirs));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(tarvos::fuzz::asText(data, size));
  text = text.substr(0, text.find('\0'));  // the C library stops at the first zero byte
  compare(text, true);
  compare(text, false);
  return 0;
}
