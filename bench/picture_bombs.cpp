// Writes the picture files bench/picture-memory.sh feeds to "tarvos-cli assets background": files
// made to cost a reader memory, and ordinary photos for comparison.
//   tarvos_picture_bombs DIR
#include <png.h>
#include <zlib.h>

// jpeglib.h needs size_t and FILE declared before it.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

void save(const std::string& path, const Bytes& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || std::fclose(file) != 0) {
    std::perror(path.c_str());
    std::exit(1);
  }
}

void put32(Bytes& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void chunk(Bytes& png, const char* type, const Bytes& data) {
  put32(png, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), data.begin(), data.end());
  put32(png, static_cast<std::uint32_t>(crc32(0, png.data() + start, static_cast<uInt>(png.size() - start))));
}

Bytes rgbHeader() {
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes header;
  put32(header, 240);
  put32(header, 160);
  header.insert(header.end(), {8, 2, 0, 0, 0});
  chunk(png, "IHDR", header);
  return png;
}

// 240 x 160 RGB whose image data inflates to `inflated` bytes, in IDAT chunks of at most 64 KiB
// as writers split them (one chunk that long would be refused for its length alone).
Bytes inflatingPng(std::uint64_t inflated) {
  Bytes compressed;
  z_stream stream{};
  deflateInit(&stream, 9);
  const Bytes zeros(1 << 20, 0);
  Bytes out(1 << 16);
  std::uint64_t left = inflated;
  int flush = Z_NO_FLUSH;
  do {
    const std::size_t now = static_cast<std::size_t>(std::min<std::uint64_t>(left, zeros.size()));
    left -= now;
    flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    stream.next_in = const_cast<Bytef*>(zeros.data());
    stream.avail_in = static_cast<uInt>(now);
    do {
      stream.next_out = out.data();
      stream.avail_out = static_cast<uInt>(out.size());
      deflate(&stream, flush);
      compressed.insert(compressed.end(), out.data(), out.data() + (out.size() - stream.avail_out));
    } while (stream.avail_out == 0);
  } while (flush != Z_FINISH);
  deflateEnd(&stream);
  Bytes png = rgbHeader();
  for (std::size_t at = 0; at < compressed.size(); at += 65536) {
    const std::size_t length = std::min<std::size_t>(65536, compressed.size() - at);
    chunk(png, "IDAT", Bytes(compressed.begin() + static_cast<std::ptrdiff_t>(at),
                             compressed.begin() + static_cast<std::ptrdiff_t>(at + length)));
  }
  chunk(png, "IEND", {});
  return png;
}

Bytes claimingPng() {
  Bytes png = rgbHeader();
  put32(png, 0x7FFFFFF0);
  png.insert(png.end(), {'t', 'E', 'X', 't', 'a', 'b', 'c'});
  return png;
}

Bytes jpeg(std::size_t width, std::size_t height, bool progressive) {
  jpeg_compress_struct compress{};
  jpeg_error_mgr errors{};
  compress.err = jpeg_std_error(&errors);
  jpeg_create_compress(&compress);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&compress, &buffer, &size);
  compress.image_width = static_cast<JDIMENSION>(width);
  compress.image_height = static_cast<JDIMENSION>(height);
  compress.input_components = 3;
  compress.in_color_space = JCS_RGB;
  jpeg_set_defaults(&compress);
  jpeg_set_quality(&compress, 90, TRUE);
  if (progressive) jpeg_simple_progression(&compress);
  jpeg_start_compress(&compress, TRUE);
  Bytes row(3 * width);
  while (compress.next_scanline < compress.image_height) {
    const std::size_t y = compress.next_scanline;
    for (std::size_t x = 0; x < width; ++x) {
      row[3 * x] = static_cast<std::uint8_t>(x * 255 / width);
      row[3 * x + 1] = static_cast<std::uint8_t>(y * 255 / height);
      row[3 * x + 2] = static_cast<std::uint8_t>((x ^ y) & 0xFF);
    }
    JSAMPROW pointer = row.data();
    jpeg_write_scanlines(&compress, &pointer, 1);
  }
  jpeg_finish_compress(&compress);
  jpeg_destroy_compress(&compress);
  Bytes out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

// A 240 x 160 JPEG whose DC table 0 is defined again before its scan with three one-bit codes,
// more than one bit can tell apart.
Bytes overfullHuffmanJpeg() {
  Bytes file = jpeg(240, 160, false);
  const Bytes segment = {0xFF, 0xC4, 0x00, 0x16, 0x00, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2};
  for (std::size_t at = 2; at + 1 < file.size(); ++at) {
    if (file[at] == 0xFF && file[at + 1] == 0xDA) {
      file.insert(file.begin() + static_cast<std::ptrdiff_t>(at), segment.begin(), segment.end());
      break;
    }
  }
  return file;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "Usage: tarvos_picture_bombs DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  save(dir + "/inflating-1GiB.png", inflatingPng(std::uint64_t{1} << 30));
  save(dir + "/claimed-chunk.png", claimingPng());
  save(dir + "/huffman.jpg", overfullHuffmanJpeg());
  save(dir + "/photo-12MP.jpg", jpeg(4000, 3000, false));
  save(dir + "/photo-12MP-progressive.jpg", jpeg(4000, 3000, true));
  return 0;
}
