#pragma once
// The arguments of the program tarvos: its own options, ROM files to add, and Qt's own options,
// which the toolkit takes out itself and which are passed over here.
#include <string>
#include <vector>

namespace tarvos::qt {

struct WindowArguments {
  bool help = false;
  bool version = false;
  bool fromMenu = false;
  std::vector<std::string> files;  // in the order given
  std::string unknownOption;       // the first option that is neither ours nor Qt's
  bool namesDisplay = false;       // Qt's -platform or -display was given
};

// Everything that does not start with '-' is a file, and so is everything after "--".
WindowArguments parseWindowArguments(int argc, const char* const* argv);

}  // namespace tarvos::qt
