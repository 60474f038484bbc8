#pragma once
// A picture fitted to another size keeping its aspect ratio, as its rows are read: cropped to
// the frame's shape about its middle, or scaled whole into the frame and padded.
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "picture/handheld_colour.h"
#include "picture/row_scaler.h"

namespace tarvos {

enum class Fit {
  Exact,  // the picture must have the size asked for
  Crop,   // fills the frame; what sticks out on two sides is cut off equally
  Pad,    // lies whole in the middle of the frame; the rest is padding
};

// Where the picture lies in its frame; outside it is padding.
struct PictureArea {
  std::size_t left = 0;
  std::size_t top = 0;
  std::size_t width = 0;
  std::size_t height = 0;
  bool contains(std::size_t x, std::size_t y) const {
    return x >= left && x - left < width && y >= top && y - top < height;
  }
};

struct FittedPicture {
  std::vector<Rgb> pixels;  // frameWidth x frameHeight, rows from the top
  PictureArea area;
};

// Fits a width x height picture (both at least 1) into frameWidth x frameHeight by Crop or Pad,
// the padding in `pad`, from its rows (see RowScaler), which may come decoded smaller.
class PictureFitter {
public:
  PictureFitter(std::size_t width, std::size_t height, std::size_t frameWidth, std::size_t frameHeight,
                Fit fit, Rgb pad);

  // The largest of 1, 2, 4 and 8 by which the picture may be decoded smaller and still keep at
  // least twice the pixels it is scaled to each way, so the scaling still filters as it would
  // from the whole picture.
  std::size_t reduction() const;
  // The size the rows come in: the picture's, or smaller in the same proportion.
  void begin(std::size_t width, std::size_t height);
  void addRow(std::span<const Rgb> row);
  // The frame, once every row was added.
  FittedPicture finish() const;

  const PictureArea& area() const { return area_; }

private:
  std::size_t width_;
  std::size_t height_;
  std::size_t frameWidth_;
  std::size_t frameHeight_;
  Rgb pad_;
  PictureArea area_;   // where the picture lies in the frame
  ScaledRegion crop_;  // the part of the picture shown, in its own pixels
  std::optional<RowScaler> scaler_;
};

}  // namespace tarvos
