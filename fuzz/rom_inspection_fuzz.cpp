// ROM inspection of any file: the length, the rounded size, the copier header and the CRC-32
// agree with the bytes.
#include "core/rom_file.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static tarvos::fuzz::MemoryFile file;
  const auto inspection = tarvos::inspectRomFile(file.hold(data, size));
  FUZZ_CHECK(inspection);
  FUZZ_CHECK(inspection->length == size);
  FUZZ_CHECK(inspection->roundedSize == ((size + 3) & ~std::size_t{3}));
  FUZZ_CHECK(inspection->headerSkip == 0 || inspection->headerSkip == 512);
  if (inspection->headerSkip <= size) {
    FUZZ_CHECK(inspection->crc ==
               tarvos::crc32(data + inspection->headerSkip, size - inspection->headerSkip));
  }
  return 0;
}
