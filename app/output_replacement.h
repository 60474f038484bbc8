#pragma once
// What a command that writes one named output (an image, a picture) may replace there. Its own
// kind of file, an earlier output recognised from its bytes, is replaced as the command writes
// it again; an empty file holds nothing to lose. Any other file (a ROM, a text, a picture named
// by mistake) is replaced only when the user says so (--force); a folder, a named pipe, a socket
// or a device never is (OutputSet::check refuses those).
#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>

#include "files/output_set.h"
#include "files/status.h"

namespace tarvos {

struct OwnOutput {
  std::string what;  // "a cartridge image", for the refusal
  // Whether the opened file is of that kind; its position may be left anywhere.
  std::function<bool(std::FILE* file)> recognise;
};

// After set.check(): whether target index may be replaced, read through the folder the set
// checked (the file opened without blocking and without following a link). Refused, unless
// replaceAny: "Can't write to <path>: it is not <what>." (file and reason apart), for the
// caller to add how to replace it anyway.
Status checkReplaceable(const OutputSet& set, std::size_t index, const OwnOutput& own, bool replaceAny);

// A cartridge image laid out behind one of the engine sizes the working folder knows (the
// built-in engine's, its tarvos.bin's).
OwnOutput cartridgeImageOutput(const std::string& workingDirectory);

}  // namespace tarvos
