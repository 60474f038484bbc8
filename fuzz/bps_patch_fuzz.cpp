// BPS patches of any shape applied in memory: every action's offsets are checked against the
// source, the target and what was written so far.
#include "patch_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tarvos::fuzz::runSizedPatch(data, size, tarvos::PatchFormat::Bps);
  return 0;
}
