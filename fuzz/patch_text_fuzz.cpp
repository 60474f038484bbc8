// Patch texts applied to ROM data of any size: no byte outside the data is touched (the
// sanitizers watch), and the text comes out upper-cased.
#include <cctype>
#include <vector>

#include "fuzz_support.h"
#include "cartridge/patch_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::int32_t romSize = static_cast<std::int32_t>((data[0] << 8 | data[1]) % 4097);
  std::vector<std::uint8_t> rom(static_cast<std::size_t>(romSize), 0x5A);
  const std::string original(tarvos::fuzz::asText(data + 2, size - 2));
  std::string text = original;
  tarvos::applyPatchText(rom.data(), romSize, text);
  FUZZ_CHECK(text.size() == original.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = original[i];
    FUZZ_CHECK(text[i] == ((c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c));
  }
  return 0;
}
