#include "cartridge/lz77.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace tarvos {
namespace {

struct Step {
  std::size_t length = 1;    // 1: a literal; kLz77MinLength or more: a back reference
  std::size_t distance = 0;  // for a back reference
};

constexpr std::size_t kLiteralBits = 9;
constexpr std::size_t kReferenceBits = 17;
constexpr std::size_t kNoPosition = SIZE_MAX;
constexpr unsigned kMostHashBits = 15;
constexpr unsigned kFewestHashBits = 8;

// The hash table grows with the input up to 2^15 heads: a short input costs no 256 KiB table.
// Its size changes only how many other positions share a chain, never the references found.
unsigned hashBitsFor(std::size_t n) {
  return std::clamp<unsigned>(static_cast<unsigned>(std::bit_width(n)), kFewestHashBits, kMostHashBits);
}

unsigned hashAt(std::span<const std::uint8_t> input, std::size_t i, unsigned bits) {
  const unsigned key = input[i] | input[i + 1] << 8 | input[i + 2] << 16;
  return (key * 2654435761u) >> (32 - bits);
}

// For every position, the longest reference it can start, and the nearest distance that gives
// it. Earlier positions with the same first three bytes are chained, nearest first, so the
// search stops as soon as a reference of the greatest length turns up.
std::vector<Step> findLongestReferences(std::span<const std::uint8_t> input) {
  const std::size_t n = input.size();
  std::vector<Step> longest(n);
  const unsigned bits = hashBitsFor(n);
  std::vector<std::size_t> head(std::size_t{1} << bits, kNoPosition);
  std::vector<std::size_t> previous(n, kNoPosition);
  for (std::size_t i = 0; i + kLz77MinLength <= n; ++i) {
    const unsigned hash = hashAt(input, i, bits);
    const std::size_t limit = std::min(kLz77MaxLength, n - i);
    for (std::size_t candidate = head[hash]; candidate != kNoPosition && i - candidate <= kLz77MaxDistance;
         candidate = previous[candidate]) {
      const std::size_t distance = i - candidate;
      if (distance < kLz77MinDistance) continue;
      // Compared through raw pointers: unoptimised builds call span's checked operator[] for
      // every byte, and this loop is most of the compressor's time.
      const std::uint8_t* earlier = input.data() + candidate;
      const std::uint8_t* here = input.data() + i;
      std::size_t length = 0;
      while (length < limit && earlier[length] == here[length]) ++length;
      if (length >= kLz77MinLength && length > longest[i].length) {
        longest[i] = Step{length, distance};
        if (length == limit) break;
      }
    }
    previous[i] = head[hash];
    head[hash] = i;
  }
  return longest;
}

// Chooses, for every position, the token that starts the cheapest encoding of the rest. Any
// length up to the longest is a reference at the same distance.
std::vector<Step> chooseSteps(std::span<const std::uint8_t> input) {
  const std::size_t n = input.size();
  const std::vector<Step> longest = findLongestReferences(input);
  std::vector<std::size_t> cost(n + 1, 0);
  std::vector<Step> steps(n);
  for (std::size_t i = n; i-- > 0;) {
    cost[i] = kLiteralBits + cost[i + 1];
    for (std::size_t length = kLz77MinLength; length <= longest[i].length; ++length) {
      const std::size_t candidate = kReferenceBits + cost[i + length];
      if (candidate < cost[i]) {
        cost[i] = candidate;
        steps[i] = Step{length, longest[i].distance};
      }
    }
  }
  return steps;
}

}  // namespace

std::vector<std::uint8_t> compressLz77(std::span<const std::uint8_t> input) {
  if (input.size() > kLz77MaxInput) {
    throw std::length_error("LZ77 input longer than 16 MiB - 1");
  }
  const std::vector<Step> steps = chooseSteps(input);

  std::vector<std::uint8_t> out;
  out.reserve(4 + input.size() + input.size() / 8 + 1);
  out.push_back(kLz77Tag);
  out.push_back(static_cast<std::uint8_t>(input.size()));
  out.push_back(static_cast<std::uint8_t>(input.size() >> 8));
  out.push_back(static_cast<std::uint8_t>(input.size() >> 16));

  std::size_t flagIndex = 0;
  int tokensInGroup = 8;
  for (std::size_t i = 0; i < input.size();) {
    if (tokensInGroup == 8) {
      flagIndex = out.size();
      out.push_back(0);
      tokensInGroup = 0;
    }
    const Step& step = steps[i];
    if (step.length == 1) {
      out.push_back(input[i]);
    } else {
      out[flagIndex] = static_cast<std::uint8_t>(out[flagIndex] | (0x80 >> tokensInGroup));
      const std::size_t lengthCode = step.length - kLz77MinLength;
      const std::size_t distanceCode = step.distance - 1;
      out.push_back(static_cast<std::uint8_t>((lengthCode << 4) | (distanceCode >> 8)));
      out.push_back(static_cast<std::uint8_t>(distanceCode & 0xFF));
    }
    i += step.length;
    ++tokensInGroup;
  }
  return out;
}

Lz77Decoded decompressLz77(std::span<const std::uint8_t> stream) {
  Lz77Decoded result;
  const auto fail = [&](const std::string& error) {
    result.error = error;
    result.bytes.clear();
    return result;
  };
  if (stream.size() < kLz77HeaderSize || stream[0] != kLz77Tag) {
    return fail("it does not start with the LZ77 header (byte 0x10 and a length)");
  }
  const std::size_t length = stream[1] | stream[2] << 8 | stream[3] << 16;
  const std::string stated = "its stated length of " + std::to_string(length) + " bytes";
  std::size_t at = kLz77HeaderSize;
  std::vector<std::uint8_t>& out = result.bytes;
  // No more room than the stream can give, whatever its header claims: every byte after the
  // header yields at most 9 (a 2-byte reference of 18), flag bytes none.
  out.reserve(std::min(length, (stream.size() - kLz77HeaderSize) * 9));
  const auto underrun = [&] {
    return fail("the stream ends after " + std::to_string(out.size()) + " bytes, short of " + stated);
  };
  while (out.size() < length) {
    if (at >= stream.size()) return underrun();
    const std::uint8_t flags = stream[at++];
    for (int bit = 7; bit >= 0 && out.size() < length; --bit) {
      if (at >= stream.size()) return underrun();
      const std::uint8_t first = stream[at++];
      if ((flags >> bit & 1) == 0) {
        out.push_back(first);
        continue;
      }
      if (at >= stream.size()) return underrun();
      const std::uint8_t second = stream[at++];
      const std::size_t count = (first >> 4) + kLz77MinLength;
      const std::size_t distance = ((first & 0x0Fu) << 8 | second) + 1u;
      if (distance > out.size()) {
        return fail("a back reference at byte " + std::to_string(at - 2) + " reaches " +
                    std::to_string(distance) + " bytes back, before the first byte");
      }
      if (count > length - out.size()) {
        return fail("a back reference at byte " + std::to_string(at - 2) + " runs past " + stated);
      }
      result.smallestDistance =
          result.smallestDistance == 0 ? distance : std::min(result.smallestDistance, distance);
      for (std::size_t i = 0; i < count; ++i) out.push_back(out[out.size() - distance]);
    }
  }
  result.streamEnd = at;
  return result;
}

}  // namespace tarvos
