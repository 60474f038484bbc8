#pragma once
// How long the file layer waits and whether it syncs to disk. The program keeps the defaults;
// tests shorten the waits and may skip the syncs so that a suite does not wait 10 s per case.
// There is no way for a user to change them.
#include <chrono>

namespace tarvos {

struct FileLayerTiming {
  // How long a lock held by another program is waited for.
  std::chrono::milliseconds lockWait{10000};
  // How long a file another program holds (a sharing violation) is waited for.
  std::chrono::milliseconds heldFileWait{10000};
  // Whether written files and folders are synced to disk before and after their renames.
  bool syncs = true;
  // Whether a replaced file may be kept by a second name (a hard link); tests turn it off to
  // take the way of file systems without hard links (FAT), where it is renamed away instead.
  bool hardLinks = true;
  // Called at each step of putting a replaced file in place (the old file kept, each rename,
  // the kept file dropped), for tests that stop a command there; none in the program.
  void (*publicationStep)() = nullptr;
};

// The timing in force: read by the file layer, changed by tests only.
FileLayerTiming& fileLayerTiming();

}  // namespace tarvos
