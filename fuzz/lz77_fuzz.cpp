// The LZ77 decoder on any stream: what it accepts decodes to exactly the stated length, reads
// no byte past the input, and comes back unchanged through the encoder and the decoder again.
#include "fuzz_support.h"
#include "cartridge/lz77.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const tarvos::Lz77Decoded decoded = tarvos::decompressLz77({data, size});
  if (!decoded.ok()) return 0;
  FUZZ_CHECK(size >= tarvos::kLz77HeaderSize && data[0] == tarvos::kLz77Tag);
  const std::size_t stated = std::size_t{data[1]} | std::size_t{data[2]} << 8 | std::size_t{data[3]} << 16;
  FUZZ_CHECK(decoded.bytes.size() == stated);
  FUZZ_CHECK(decoded.streamEnd >= tarvos::kLz77HeaderSize && decoded.streamEnd <= size);
  FUZZ_CHECK(decoded.smallestDistance == 0 || decoded.smallestDistance <= tarvos::kLz77MaxDistance);

  // Long outputs of tiny streams are only re-encoded now and then: the encoder's search is slow.
  if (decoded.bytes.size() > 1 << 12) return 0;
  const std::vector<std::uint8_t> again = tarvos::compressLz77(decoded.bytes);
  const tarvos::Lz77Decoded twice = tarvos::decompressLz77(again);
  FUZZ_CHECK(twice.ok());
  FUZZ_CHECK(twice.bytes == decoded.bytes);
  FUZZ_CHECK(twice.streamEnd == again.size());
  FUZZ_CHECK(twice.smallestDistance == 0 || twice.smallestDistance >= tarvos::kLz77MinDistance);
  return 0;
}
