#pragma once
// Resamples a region of a picture, handed over row by row from the top, to another size in
// sRGB-correct light (so that scaled edges keep their brightness): a separable filter, Mitchell
// for making smaller and Catmull-Rom for making larger, each side on its own, pixels beyond the
// region's edges taken as the edge's own. It holds one row of the picture and the result (as
// floats), never the picture.
#include <cstddef>
#include <span>
#include <vector>

#include "picture/handheld_colour.h"

namespace tarvos {

// A region of a picture in pixels, from its top left corner; it may start or end inside a pixel.
struct ScaledRegion {
  double left = 0;
  double top = 0;
  double width = 0;
  double height = 0;
};

class RowScaler {
public:
  // A width x height picture's region (inside it, at least a pixel each way) scaled to
  // outWidth x outHeight (both at least 1).
  RowScaler(std::size_t width, std::size_t height, ScaledRegion region, std::size_t outWidth,
            std::size_t outHeight);

  // The picture's next row, width colours; rows beyond the height are ignored.
  void addRow(std::span<const Rgb> row);
  // The result, outWidth x outHeight, rows from the top, once every row was added.
  std::vector<Rgb> result() const;

private:
  // One output pixel's taps: the weights of consecutive input pixels from `first`, in
  // weights[at, at + count).
  struct Taps {
    std::size_t first = 0;
    std::size_t count = 0;
    std::size_t at = 0;
  };
  struct Axis {
    std::vector<Taps> taps;
    std::vector<float> weights;
  };
  // The taps of each of `out` pixels made from `region` of a side of `in` pixels.
  static Axis makeAxis(std::size_t in, double regionStart, double regionSize, std::size_t out);

  std::size_t width_;
  std::size_t height_;
  std::size_t outWidth_;
  std::size_t outHeight_;
  Axis across_;  // output columns from input columns
  Axis down_;    // output rows from input rows
  std::size_t nextRow_ = 0;
  std::size_t firstOpen_ = 0;     // the first output row that may still take input rows
  std::vector<float> linear_;     // the current row in linear light, three floats a pixel
  std::vector<float> acrossRow_;  // the current row scaled across
  std::vector<float> sums_;       // the output, three floats a pixel, in linear light
};

}  // namespace tarvos
