// IPS patches of any shape applied in memory to data of a size the first two bytes choose: the
// data never grows past the limit, and the size found without applying is the size applying gives.
#include <vector>

#include "patch_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarvos;
  if (size < 2) return 0;
  std::vector<std::uint8_t> rom(static_cast<std::size_t>((data[0] << 8 | data[1]) % 4097), 0x5A);
  const std::span<const std::uint8_t> patch(data + 2, size - 2);
  std::uint64_t predicted = 0;
  const bool sized = ipsPatchedSize(patch, rom.size(), fuzz::kFuzzMaxTarget, predicted).ok();
  const Status status = applyIps(patch, rom, fuzz::kFuzzMaxTarget);
  FUZZ_CHECK(sized == status.ok());
  if (status.ok()) FUZZ_CHECK(rom.size() == predicted);
  FUZZ_CHECK(rom.size() <= fuzz::kFuzzMaxTarget);
  return 0;
}
