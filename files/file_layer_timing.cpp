/*
 * Keeps one shared timing object, made on first use; the fuzzing build differs only in skipping
 * syncs.
 */
#include "file_layer_timing.h"

namespace tarvos {

FileLayerTiming& fileLayerTiming() {
#ifdef TARVOS_FUZZ_NO_SYNC
  static FileLayerTiming timing{std::chrono::milliseconds(10000), std::chrono::milliseconds(10000), false,
                                true, nullptr};
#else
  static FileLayerTiming timing;
#endif
  return timing;
}

}  // namespace tarvos
