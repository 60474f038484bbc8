#include "output_replacement.h"

#include <vector>

#include "cartridge/stand_in_engine.h"
#include "core/make_game_entry.h"
#include "files/file.h"

namespace tarvos {

Status checkReplaceable(const OutputSet& set, std::size_t index, const OwnOutput& own, bool replaceAny) {
  // A link that leads nowhere is replaced: nothing of the user's is lost.
  if (replaceAny || !set.replaced(index) || set.existingType(index) == EntryType::Link) {
    return Status::success();
  }
  OutputSet::CurrentFile current = set.currentFile(index);
  if (!current.status) return current.status;
  if (!current.file) return Status::success();  // removed meanwhile
  std::FILE* file = current.file.get();
  // The recognisers read in blocks of their own; the stream's buffer would only copy them twice.
  std::setvbuf(file, nullptr, _IONBF, 0);
  if (openFileSize(file).value_or(1) == 0 || own.recognise(file)) return Status::success();
  return Status::cannotWrite(set.path(index), "it is not " + own.what);
}

OwnOutput cartridgeImageOutput(const std::string& workingDirectory) {
  return {"a cartridge image", [engineSizes = knownEngineSizes(workingDirectory)](std::FILE* file) {
            return hasCartridgeImageLayout(file, engineSizes);
          }};
}

}  // namespace tarvos
