#pragma once
// The files of one folder that no output may be, as the caller knows them: an OutputSet refuses
// a target that is one of them (by identity when it exists, by name in the folder when it does
// not), naming it in the words given here. The file layer knows no such file of its own.
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvos {

struct ProtectedFiles {
  struct File {
    std::string name;  // in the folder
    std::string what;  // put before the file's path in a refusal: "the settings file "
  };
  // Further files known by the form of their name ("tarvos.dat.3.bak"), existing or not.
  struct Family {
    std::function<bool(std::string_view name)> matches;
    std::string what;
    // The name as the family spells it, for a refusal naming a file that is not there yet (on
    // Windows "TARVOS.DAT.BAK" is "tarvos.dat.bak"); none: the name as given.
    std::function<std::string(std::string_view name)> spelled;
  };
  std::string directory;  // empty: none
  std::vector<File> files;
  std::vector<Family> families;
};

// The files a command reads, each with what it is in a refusal ("the ROM file /r/a.smc of the
// list"): no output of the command may be one of them.
using InputFiles = std::vector<std::pair<std::string, std::string>>;

}  // namespace tarvos
