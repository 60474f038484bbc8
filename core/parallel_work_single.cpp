// forEachIndexInParallel for builds without threads (the web page): every call in order, here.
#include "parallel_work.h"

namespace tarvos {

void forEachIndexInParallel(std::size_t count, std::size_t, const std::function<void(std::size_t)>& work) {
  for (std::size_t i = 0; i < count; ++i) work(i);
}

std::size_t threadsForPieces(std::size_t) { return 1; }

}  // namespace tarvos
