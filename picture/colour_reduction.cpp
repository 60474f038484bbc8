/*
 * Turns 15-bit pixels into palette indices in three passes. A histogram finds the distinct
 * colours, and a map then gives each its palette colour: itself, or the nearest entry of a median
 * cut if there are too many. The last pass hands out indices in order of first appearance, after
 * index 0 has gone to the left column's commonest colour. The maps are keyed by colours with the
 * top bit cleared, so each lookup must clear it too.
 */
#include "picture/colour_reduction.h"

#include <algorithm>
#include <array>
#include <limits>
#include <map>

namespace tarvos {
namespace {

struct WeightedColour {
  std::array<int, 3> channels;  // red, green, blue, 0 to 31
  std::size_t count;
};

// Undone by colourOf: 0x0421 splits into 1, 1, 1 and packs back to 1 + 32 + 1024. The top bit is
// lost.
std::array<int, 3> channelsOf(std::uint16_t colour) {
  return {colour & 31, colour >> 5 & 31, colour >> 10 & 31};
}

std::uint16_t colourOf(const std::array<int, 3>& channels) {
  return static_cast<std::uint16_t>(channels[0] | channels[1] << 5 | channels[2] << 10);
}

// A box of colours: a range of the shared vector.
struct Box {
  std::size_t begin;
  std::size_t end;
  int widestChannel = 0;
  int range = 0;
};

void measure(const std::vector<WeightedColour>& colours, Box& box) {
  // Starting below 0 lets red be taken even when the box has no spread at all; after that only a
  // wider range replaces it, so ties keep the earlier channel.
  box.range = -1;
  for (int channel = 0; channel < 3; ++channel) {
    int low = 31;
    int high = 0;
    for (std::size_t i = box.begin; i < box.end; ++i) {
      low = std::min(low, colours[i].channels[channel]);
      high = std::max(high, colours[i].channels[channel]);
    }
    if (high - low > box.range) {
      box.range = high - low;
      box.widestChannel = channel;
    }
  }
}

// Takes its own copy of the colours because it sorts them. Boxes are adjoining ranges of that
// vector, and sorting inside one leaves the others untouched. There must be at least one colour,
// as each box is averaged at the end.
std::vector<std::uint16_t> medianCut(std::vector<WeightedColour> colours, std::size_t maxColours) {
  std::vector<Box> boxes{Box{0, colours.size()}};
  measure(colours, boxes.front());
  while (boxes.size() < maxColours) {
    // The box with the widest range that holds more than one colour; ties to the first.
    Box* widest = nullptr;
    for (Box& box : boxes) {
      if (box.end - box.begin < 2) continue;
      if (widest == nullptr || box.range > widest->range) widest = &box;
    }
    if (widest == nullptr) break;
    const int channel = widest->widestChannel;
    const auto first = colours.begin() + static_cast<std::ptrdiff_t>(widest->begin);
    const auto last = colours.begin() + static_cast<std::ptrdiff_t>(widest->end);
    // Ties on the channel are settled by the whole colour. The colours are distinct, so the order,
    // and with it the palette, doesn't depend on how the sort treats equals.
    std::sort(first, last, [channel](const WeightedColour& a, const WeightedColour& b) {
      return a.channels[channel] != b.channels[channel] ? a.channels[channel] < b.channels[channel]
                                                        : colourOf(a.channels) < colourOf(b.channels);
    });
    // Split where half the pixels lie on each side, leaving at least one colour on each.
    std::size_t total = 0;
    for (auto it = first; it != last; ++it) total += it->count;
    std::size_t below = 0;
    std::size_t split = widest->begin;
    // Counts of 5, 3 and 2 total 10: the first colour fits, as 2 * 5 <= 10, the second doesn't, as
    // 2 * 8 > 10, so the split falls after the first.
    while (split + 1 < widest->end && 2 * (below + colours[split].count) <= total) {
      below += colours[split].count;
      ++split;
    }
    // With counts of 8, 1 and 1 the first colour alone exceeds half and the loop never moves;
    // without this step the lower box would be empty.
    if (split == widest->begin) split = widest->begin + 1;
    Box upper{split, widest->end};
    widest->end = split;
    measure(colours, *widest);
    measure(colours, upper);
    // Must come last, since growing the vector can move the boxes and leave widest dangling.
    boxes.push_back(upper);
  }
  std::vector<std::uint16_t> palette;
  for (const Box& box : boxes) {
    std::array<std::size_t, 3> sums{};
    std::size_t count = 0;
    for (std::size_t i = box.begin; i < box.end; ++i) {
      for (int channel = 0; channel < 3; ++channel) {
        sums[channel] += static_cast<std::size_t>(colours[i].channels[channel]) * colours[i].count;
      }
      count += colours[i].count;
    }
    std::array<int, 3> mean{};
    for (int channel = 0; channel < 3; ++channel) {
      // Adding half the count rounds to nearest: a sum of 5 over 2 pixels gives (5 + 1) / 2 = 3.
      // The count is never 0, as no box is empty.
      mean[channel] = static_cast<int>((sums[channel] + count / 2) / count);
    }
    palette.push_back(colourOf(mean));
  }
  // Two boxes can have the same mean; one entry serves both.
  std::sort(palette.begin(), palette.end());
  palette.erase(std::unique(palette.begin(), palette.end()), palette.end());
  return palette;
}

// Smallest squared distance over the three channels; on a tie the earlier entry stays. The palette
// must not be empty, since the result is used as an index.
std::size_t nearest(const std::vector<std::uint16_t>& palette, std::uint16_t colour) {
  const auto wanted = channelsOf(colour);
  std::size_t best = 0;
  int bestDistance = std::numeric_limits<int>::max();
  for (std::size_t i = 0; i < palette.size(); ++i) {
    const auto have = channelsOf(palette[i]);
    int distance = 0;
    for (int channel = 0; channel < 3; ++channel) {
      const int d = have[channel] - wanted[channel];
      distance += d * d;
    }
    if (distance < bestDistance) {
      bestDistance = distance;
      best = i;
    }
  }
  return best;
}

}  // namespace

IndexedPicture indexColours(std::span<const std::uint16_t> pixels, std::size_t width,
                            std::size_t maxColours) {
  IndexedPicture result;
  std::map<std::uint16_t, std::size_t> histogram;
  for (std::uint16_t pixel : pixels) ++histogram[static_cast<std::uint16_t>(pixel & 0x7FFF)];
  result.sourceColours = histogram.size();

  // Each source colour's colour in the palette: itself when they all fit, else its box's.
  std::map<std::uint16_t, std::uint16_t> mapped;
  if (histogram.size() <= maxColours) {
    for (const auto& [colour, count] : histogram) mapped[colour] = colour;
  } else {
    std::vector<WeightedColour> colours;
    for (const auto& [colour, count] : histogram) colours.push_back({channelsOf(colour), count});
    const std::vector<std::uint16_t> reduced = medianCut(std::move(colours), maxColours);
    // The search covers the whole palette, so a colour can end up with the mean of a box other
    // than its own.
    for (const auto& [colour, count] : histogram) mapped[colour] = reduced[nearest(reduced, colour)];
  }

  // Index 0: the colour used most in the left column.
  std::map<std::uint16_t, std::size_t> leftColumn;
  std::uint16_t ground = 0;
  std::size_t groundCount = 0;
  // The test of width also keeps a step of 0 from looping forever.
  for (std::size_t i = 0; width > 0 && i < pixels.size(); i += width) {
    const std::uint16_t colour = mapped[static_cast<std::uint16_t>(pixels[i] & 0x7FFF)];
    const std::size_t count = ++leftColumn[colour];
    // Strictly greater, so a colour that only draws level doesn't take over: for a column A, B, B,
    // A the ground is B, which reached 2 first.
    if (count > groundCount) {
      groundCount = count;
      ground = colour;
    }
  }
  std::map<std::uint16_t, std::uint8_t> indexOf;
  if (groundCount > 0) {
    indexOf[ground] = 0;
    result.palette.push_back(ground);
  }
  result.indices.reserve(pixels.size());
  for (std::uint16_t pixel : pixels) {
    const std::uint16_t colour = mapped[static_cast<std::uint16_t>(pixel & 0x7FFF)];
    // The palette's size is the next free index, used only if the colour is new. It fits a byte as
    // long as maxColours is at most 256.
    auto [at, added] = indexOf.try_emplace(colour, static_cast<std::uint8_t>(result.palette.size()));
    if (added) result.palette.push_back(colour);
    result.indices.push_back(at->second);
  }
  return result;
}

}  // namespace tarvos
