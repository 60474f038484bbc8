#pragma once
// What the PNG and JPEG decoders read from and hand their pictures to: the file's bytes (in
// memory or an open file, read as needed), and a receiver of the rows from the top, one at a
// time, so that no decoder ever holds a whole picture. The receiver checks the size the header
// claims before anything is decoded or allocated.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>

#include "files/status.h"
#include "picture/handheld_colour.h"

namespace tarvos {

// A picture file's bytes: in memory, or read from an open file from where it stands.
struct PictureInput {
  std::span<const std::uint8_t> bytes;
  std::FILE* file = nullptr;  // when set, the bytes come from here instead
};

class PictureRows {
public:
  virtual ~PictureRows() = default;
  // The size the file's header claims; a failure stops the decoding with its message as it is.
  virtual Status checkSize(std::size_t width, std::size_t height) = 0;
  // By how much (1, 2, 4 or 8) a decoder that can decode smaller (JPEG) may divide each side
  // of the picture; 1 for the size it has.
  virtual std::size_t reduction() const { return 1; }
  // Before the first row: the size the rows have (the file's size, divided if reduced), and for
  // a PNG drawn in a palette its entries as shown over the matte (else empty).
  virtual void begin(std::size_t width, std::size_t height, std::span<const Rgb> palette) = 0;
  // The next row: width colours, and for a picture drawn in a palette each pixel's index (else
  // empty).
  virtual void row(std::span<const Rgb> colours, std::span<const std::uint8_t> indices) = 0;
};

// The largest picture any decoder takes, whatever the receiver says.
inline constexpr std::size_t kMaxPictureSide = 16384;
inline constexpr std::size_t kMaxPicturePixels = std::size_t{1} << 24;  // 16 megapixels

// A colour of the picture at the given opacity (0 transparent, 255 opaque) over the matte.
inline Rgb overMatte(Rgb colour, unsigned alpha, Rgb matte) {
  const auto mix = [alpha](unsigned top, unsigned under) {
    return static_cast<std::uint8_t>((top * alpha + under * (255u - alpha) + 127u) / 255u);
  };
  return Rgb{mix(colour.red, matte.red), mix(colour.green, matte.green), mix(colour.blue, matte.blue)};
}

}  // namespace tarvos
