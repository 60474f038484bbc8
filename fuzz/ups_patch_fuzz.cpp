// UPS patches of any shape applied in memory: hunks are checked against both ends.
#include "patch_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tarvos::fuzz::runSizedPatch(data, size, tarvos::PatchFormat::Ups);
  return 0;
}
