#include "picture/row_scaler.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tarvos {
namespace {

// The filters, each reaching two pixels either side of its centre.
float catmullRom(float x) {
  x = std::fabs(x);
  if (x < 1.0f) return 1.0f - x * x * (2.5f - 1.5f * x);
  if (x < 2.0f) return 2.0f - x * (4.0f + x * (0.5f * x - 2.5f));
  return 0.0f;
}

float mitchell(float x) {
  x = std::fabs(x);
  if (x < 1.0f) return (16.0f + x * x * (21.0f * x - 36.0f)) / 18.0f;
  if (x < 2.0f) return (32.0f + x * (-60.0f + x * (36.0f - 7.0f * x))) / 18.0f;
  return 0.0f;
}

double linearOf(double encoded) {
  return encoded <= 0.04045 ? encoded / 12.92 : std::pow((encoded + 0.055) / 1.055, 2.4);
}

// Each 8-bit sRGB value in linear light.
const std::array<float, 256>& linearTable() {
  static const std::array<float, 256> table = [] {
    std::array<float, 256> values{};
    for (std::size_t v = 0; v < values.size(); ++v)
      values[v] = static_cast<float>(linearOf(static_cast<double>(v) / 255.0));
    return values;
  }();
  return table;
}

// Where each 8-bit sRGB value ends in linear light: halfway to the next one in sRGB, so that a
// value turned linear and back is itself, and others round to the nearest.
const std::array<float, 255>& encodingBounds() {
  static const std::array<float, 255> bounds = [] {
    std::array<float, 255> values{};
    for (std::size_t v = 0; v < values.size(); ++v)
      values[v] = static_cast<float>(linearOf((static_cast<double>(v) + 0.5) / 255.0));
    return values;
  }();
  return bounds;
}

std::uint8_t encoded(float linear) {
  const std::array<float, 255>& bounds = encodingBounds();
  return static_cast<std::uint8_t>(std::upper_bound(bounds.begin(), bounds.end(), linear) - bounds.begin());
}

}  // namespace

RowScaler::Axis RowScaler::makeAxis(std::size_t in, double regionStart, double regionSize, std::size_t out) {
  Axis axis;
  const double scale = static_cast<double>(out) / regionSize;  // output pixels an input pixel
  const bool larger = scale > 1.0;
  // Making smaller, the filter spans two output pixels either side, so more input pixels.
  const double reach = larger ? 2.0 : 2.0 / scale;
  const double stretch = larger ? 1.0 : scale;
  const auto last = static_cast<long>(in) - 1;
  const long low = std::clamp(static_cast<long>(std::floor(regionStart)), 0L, last);
  const long high = std::clamp(static_cast<long>(std::ceil(regionStart + regionSize)) - 1, low, last);
  std::vector<float> gathered;
  for (std::size_t j = 0; j < out; ++j) {
    // The output pixel's centre on the input, and the input pixels whose centres lie in reach.
    const double centre = regionStart + (static_cast<double>(j) + 0.5) / scale;
    const auto from = static_cast<long>(std::ceil(centre - reach - 0.5));
    const auto to = static_cast<long>(std::floor(centre + reach - 0.5));
    const long first = std::clamp(from, low, high);
    gathered.assign(static_cast<std::size_t>(std::clamp(to, low, high) - first + 1), 0.0f);
    float total = 0.0f;
    for (long i = from; i <= to; ++i) {
      const float distance = static_cast<float>((static_cast<double>(i) + 0.5 - centre) * stretch);
      const float weight = larger ? catmullRom(distance) : mitchell(distance);
      // Beyond the region's edges the edge pixel stands in.
      gathered[static_cast<std::size_t>(std::clamp(i, low, high) - first)] += weight;
      total += weight;
    }
    if (std::fabs(total) < 1e-6f) {
      gathered.assign(1, 1.0f);
      total = 1.0f;
    }
    axis.taps.push_back(Taps{static_cast<std::size_t>(first), gathered.size(), axis.weights.size()});
    for (const float weight : gathered) axis.weights.push_back(weight / total);
  }
  return axis;
}

RowScaler::RowScaler(std::size_t width, std::size_t height, ScaledRegion region, std::size_t outWidth,
                     std::size_t outHeight)
    : width_(width),
      height_(height),
      outWidth_(outWidth),
      outHeight_(outHeight),
      across_(makeAxis(width, region.left, region.width, outWidth)),
      down_(makeAxis(height, region.top, region.height, outHeight)),
      linear_(3 * width),
      acrossRow_(3 * outWidth),
      sums_(3 * outWidth * outHeight, 0.0f) {}

void RowScaler::addRow(std::span<const Rgb> row) {
  if (nextRow_ >= height_) return;
  const std::size_t y = nextRow_++;
  // The output rows whose taps reach this row: consecutive, as both ends of the taps grow.
  while (firstOpen_ < outHeight_ && down_.taps[firstOpen_].first + down_.taps[firstOpen_].count <= y)
    ++firstOpen_;
  if (firstOpen_ == outHeight_ || down_.taps[firstOpen_].first > y) return;

  const std::array<float, 256>& toLinear = linearTable();
  for (std::size_t x = 0; x < width_ && x < row.size(); ++x) {
    linear_[3 * x] = toLinear[row[x].red];
    linear_[3 * x + 1] = toLinear[row[x].green];
    linear_[3 * x + 2] = toLinear[row[x].blue];
  }
  for (std::size_t j = 0; j < outWidth_; ++j) {
    const Taps& taps = across_.taps[j];
    const float* pixel = linear_.data() + 3 * taps.first;
    const float* weight = across_.weights.data() + taps.at;
    float red = 0.0f, green = 0.0f, blue = 0.0f;
    for (std::size_t k = 0; k < taps.count; ++k, pixel += 3) {
      red += weight[k] * pixel[0];
      green += weight[k] * pixel[1];
      blue += weight[k] * pixel[2];
    }
    acrossRow_[3 * j] = red;
    acrossRow_[3 * j + 1] = green;
    acrossRow_[3 * j + 2] = blue;
  }
  for (std::size_t j = firstOpen_; j < outHeight_ && down_.taps[j].first <= y; ++j) {
    const Taps& taps = down_.taps[j];
    if (y >= taps.first + taps.count) continue;
    const float weight = down_.weights[taps.at + (y - taps.first)];
    float* sum = sums_.data() + 3 * outWidth_ * j;
    for (std::size_t k = 0; k < acrossRow_.size(); ++k) sum[k] += weight * acrossRow_[k];
  }
}

std::vector<Rgb> RowScaler::result() const {
  std::vector<Rgb> pixels(outWidth_ * outHeight_);
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    pixels[i] = Rgb{encoded(sums_[3 * i]), encoded(sums_[3 * i + 1]), encoded(sums_[3 * i + 2])};
  }
  return pixels;
}

}  // namespace tarvos
