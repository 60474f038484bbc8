#pragma once
// The built-in engine image is only a stand-in that cannot run games: the built-in menu of
// handheld/, which lists the image's games on the handheld. A build uses it when the working
// directory holds no engine image of its own.
#include <string>

namespace tarvos {

// The engine image's file name in the working directory: "tarvos.bin".
const char* engineFileName();

// True when a build in this directory would start the image with the built-in stand-in: its
// engine image file does not open as a regular file, as the build would open it, or it holds
// the stand-in's own bytes.
bool usesStandInEngine(const std::string& workingDirectory);

}  // namespace tarvos
