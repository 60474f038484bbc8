// The PNG reader behind "tarvos-cli assets", on any file: within bounds, and whatever it accepts
// is a whole picture of the size asked for (see picture_fuzz_check.h).
#include "picture/png_reader.h"
#include "picture_fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Only PNG files reach the PNG reader; the seeds all start with its signature.
  if (!tarvos::looksLikePng(std::span(data, size))) return 0;
  tarvos::fuzz::checkPictureRead(data, size);
  return 0;
}
