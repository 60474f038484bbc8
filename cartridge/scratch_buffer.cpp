#include "scratch_buffer.h"

#include <cstdint>
#include <cstdlib>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace tarvos {
namespace {

// As large as a vector may grow: asking the allocator for more is refused before it is asked.
constexpr std::size_t kLargestBlock = static_cast<std::size_t>(PTRDIFF_MAX);

#ifdef __linux__
constexpr std::size_t kHugePage = std::size_t{2} << 20;
#endif

std::uint8_t* allocateBlock(std::size_t size) {
#ifdef __linux__
  if (size >= kHugePage && size <= kLargestBlock - kHugePage) {
    const std::size_t rounded = (size + kHugePage - 1) & ~(kHugePage - 1);
    void* block = std::aligned_alloc(kHugePage, rounded);
    // Only a hint: without huge pages the block works the same.
    if (block != nullptr) ::madvise(block, rounded, MADV_HUGEPAGE);
    return static_cast<std::uint8_t*>(block);
  }
#endif
  return static_cast<std::uint8_t*>(std::malloc(size == 0 ? 1 : size));
}

}  // namespace

ScratchBuffer::~ScratchBuffer() { releaseBlock(); }

bool ScratchBuffer::ensure(std::size_t size) {
  std::vector<std::uint8_t>().swap(bytes_);
  if (block_ != nullptr && size <= capacity_) return true;
  // The old block goes first, so that a build never holds two of them.
  releaseBlock();
  if (size > kLargestBlock) return false;
  block_ = allocateBlock(size);
  if (block_ == nullptr) return false;
  capacity_ = size;
  return true;
}

std::vector<std::uint8_t>& ScratchBuffer::storage() {
  releaseBlock();
  return bytes_;
}

void ScratchBuffer::releaseBlock() {
  std::free(block_);
  block_ = nullptr;
  capacity_ = 0;
}

}  // namespace tarvos
