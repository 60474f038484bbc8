#include "name_hash.h"

#include <random>

namespace tarvos {
namespace {

std::uint64_t processSeed() {
  std::random_device device;
  return (std::uint64_t{device()} << 32) ^ device();
}

}  // namespace

std::uint64_t nameHash(std::string_view name) {
  static const std::uint64_t seed = processSeed();
  // FNV-1a from a random start, then MurmurHash3's finaliser, so that every bit of the name
  // reaches every bit of the hash.
  std::uint64_t hash = seed ^ 0xCBF29CE484222325ull;
  for (const char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001B3ull;
  hash ^= hash >> 33;
  hash *= 0xFF51AFD7ED558CCDull;
  hash ^= hash >> 33;
  hash *= 0xC4CEB9FE1A85EC53ull;
  hash ^= hash >> 33;
  return hash;
}

}  // namespace tarvos
