// The JPEG reader behind "tarvos-cli assets", on any file: within bounds, no abort on any error,
// and whatever it accepts is a whole picture of the size asked for (see picture_fuzz_check.h).
#include "picture/jpeg_reader.h"
#include "picture_fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Only JPEG files reach the JPEG reader; the seeds all start with its marker.
  if (!tarvos::looksLikeJpeg(std::span(data, size))) return 0;
  tarvos::fuzz::checkPictureRead(data, size);
  return 0;
}
