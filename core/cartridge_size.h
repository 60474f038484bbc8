#pragma once
// How much a cartridge holds, and what the running size estimate counts per game: the one
// place these rules are written.
#include <cstdint>

namespace tarvos {

// The largest image a cartridge holds (32 MiB). No build writes more, no archived ROM larger is
// decompressed, and no larger image is taken apart.
inline constexpr std::uint64_t kCartridgeCapacity = 33554432;

// What each game adds to the running size estimate besides its ROM data.
inline constexpr std::uint64_t kGameEstimateOverhead = 68;

}  // namespace tarvos
