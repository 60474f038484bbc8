#pragma once
// A 64-bit hash of a name (any bytes), for tables that find names again by hash and compare the
// names themselves only when hashes match. Seeded once per process, so that names made to
// collide (titles in a crafted image) cannot turn the lookups into a search through them all.
#include <cstdint>
#include <string_view>

namespace tarvos {

std::uint64_t nameHash(std::string_view name);

}  // namespace tarvos
