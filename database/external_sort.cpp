/*
 * Supplies the run size an ExternalSort reads once, at construction, so an override must be set
 * before.
 */
#include "external_sort.h"

namespace tarvos {
namespace {

constexpr std::size_t kRunBytes = std::size_t{8} << 20;
// Zero means kRunBytes applies.
std::size_t runBytesForTests = 0;

}  // namespace

std::size_t externalSortRunBytes() { return runBytesForTests != 0 ? runBytesForTests : kRunBytes; }

void setExternalSortRunBytesForTests(std::size_t bytes) { runBytesForTests = bytes; }

}  // namespace tarvos
