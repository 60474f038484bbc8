// Writes the picture files bench/picture-memory.sh feeds to "tarvos-cli assets background": files
// made to cost a reader memory, and ordinary photos for comparison, made with the tests' fixtures.
//   tarvos_picture_bombs DIR
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "picture/picture_fixtures.h"

namespace {

using tarvos::test::Bytes;

void save(const std::string& path, const Bytes& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
      std::fclose(file) != 0) {
    std::perror(path.c_str());
    std::exit(1);
  }
}

// A photo-sized JPEG of smooth gradients and a pattern.
Bytes photo(bool progressive, std::size_t width = 4000, std::size_t height = 3000) {
  Bytes samples(3 * width * height);
  for (std::size_t y = 0; y < height; ++y) {
    for (std::size_t x = 0; x < width; ++x) {
      std::uint8_t* pixel = samples.data() + 3 * (y * width + x);
      pixel[0] = static_cast<std::uint8_t>(x * 255 / width);
      pixel[1] = static_cast<std::uint8_t>(y * 255 / height);
      pixel[2] = static_cast<std::uint8_t>((x ^ y) & 0xFF);
    }
  }
  return tarvos::test::jpegFile(width, height, samples, 3, progressive);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "Usage: tarvos_picture_bombs DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  save(dir + "/inflating-1GiB.png", tarvos::test::inflatingPng(240, 160, std::size_t{1} << 30));
  save(dir + "/claimed-chunk.png", tarvos::test::pngClaimingChunk(0x7FFFFFF0));
  // Three one-bit codes in a DC table, more than one bit can tell apart.
  save(dir + "/huffman.jpg",
       tarvos::test::jpegWithHuffmanTable({3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 3));
  save(dir + "/photo-12MP.jpg", photo(false));
  save(dir + "/photo-12MP-progressive.jpg", photo(true));
  save(dir + "/photo-16MP.jpg", photo(false, 4096, 4096));
  save(dir + "/photo-16MP-progressive.jpg", photo(true, 4096, 4096));
  return 0;
}
