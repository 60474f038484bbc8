/*
 * Holds one callback for the whole process and runs it whenever progress is reported.
 */
#include "cartridge/write_progress.h"

namespace tarvos {
namespace {

WriteProgressHook progressHook = nullptr;

}  // namespace

void setWriteProgressHook(WriteProgressHook hook) { progressHook = hook; }

void reportWriteProgress() {
  if (progressHook != nullptr) progressHook();
}

}  // namespace tarvos
