#include "picture/picture_fit.h"

#include <algorithm>

namespace tarvos {
namespace {

// a * b / c rounded to the nearest, at least 1 and at most `most`.
std::size_t scaled(std::size_t a, std::size_t b, std::size_t c, std::size_t most) {
  return std::clamp<std::size_t>((2 * a * b + c) / (2 * c), 1, most);
}

}  // namespace

PictureFitter::PictureFitter(std::size_t width, std::size_t height, std::size_t frameWidth,
                             std::size_t frameHeight, Fit fit, Rgb pad)
    : width_(width), height_(height), frameWidth_(frameWidth), frameHeight_(frameHeight), pad_(pad) {
  // Wider than the frame when width / height > frameWidth / frameHeight.
  const bool wider = width * frameHeight > height * frameWidth;
  if (fit == Fit::Pad) {
    area_.width = wider ? frameWidth : scaled(width, frameHeight, height, frameWidth);
    area_.height = wider ? scaled(height, frameWidth, width, frameHeight) : frameHeight;
    area_.left = (frameWidth - area_.width) / 2;
    area_.top = (frameHeight - area_.height) / 2;
    crop_ = ScaledRegion{0, 0, static_cast<double>(width), static_cast<double>(height)};
    return;
  }
  // Crop: the largest region of the frame's shape, about the middle, in whole pixels.
  const std::size_t cropWidth = wider ? scaled(height, frameWidth, frameHeight, width) : width;
  const std::size_t cropHeight = wider ? height : scaled(width, frameHeight, frameWidth, height);
  crop_ = ScaledRegion{static_cast<double>((width - cropWidth) / 2),
                       static_cast<double>((height - cropHeight) / 2), static_cast<double>(cropWidth),
                       static_cast<double>(cropHeight)};
  area_ = PictureArea{0, 0, frameWidth, frameHeight};
}

std::size_t PictureFitter::reduction() const {
  for (const std::size_t by : {8, 4, 2}) {
    if (crop_.width / static_cast<double>(by) >= 2.0 * static_cast<double>(area_.width) &&
        crop_.height / static_cast<double>(by) >= 2.0 * static_cast<double>(area_.height)) {
      return by;
    }
  }
  return 1;
}

void PictureFitter::begin(std::size_t width, std::size_t height) {
  // A decoder that divides a side by n gives it rounded up: the last pixel may stand for fewer
  // than n of the picture's, and a pixel x of the rows stands for those from x * n on.
  double across = static_cast<double>(width) / static_cast<double>(width_);
  double down = static_cast<double>(height) / static_cast<double>(height_);
  for (const std::size_t by : {1, 2, 4, 8}) {
    if ((width_ + by - 1) / by == width && (height_ + by - 1) / by == height) {
      across = down = 1.0 / static_cast<double>(by);
      break;
    }
  }
  const ScaledRegion region{crop_.left * across, crop_.top * down, crop_.width * across, crop_.height * down};
  scaler_.emplace(width, height, region, area_.width, area_.height);
}

void PictureFitter::addRow(std::span<const Rgb> row) {
  if (scaler_) scaler_->addRow(row);
}

FittedPicture PictureFitter::finish() const {
  FittedPicture fitted;
  fitted.area = area_;
  fitted.pixels.assign(frameWidth_ * frameHeight_, pad_);
  if (!scaler_) return fitted;
  const std::vector<Rgb> inner = scaler_->result();
  for (std::size_t y = 0; y < area_.height; ++y) {
    std::copy_n(
        inner.begin() + static_cast<std::ptrdiff_t>(y * area_.width), area_.width,
        fitted.pixels.begin() + static_cast<std::ptrdiff_t>((area_.top + y) * frameWidth_ + area_.left));
  }
  return fitted;
}

}  // namespace tarvos
