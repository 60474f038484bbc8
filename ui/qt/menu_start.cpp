/*
 * Finds the home folder, then makes and enters the folder Tarvos in it, which changes the current
 * directory of the whole process.
 */
#include "ui/qt/menu_start.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace tarvos::qt {
namespace {

// $HOME, or the home folder of the user's account when it is not set.
std::string homeFolder() {
  // An empty HOME counts as not set, so the account is still asked.
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  if (const passwd* account = getpwuid(getuid()); account != nullptr && account->pw_dir != nullptr) {
    return account->pw_dir;
  }
  return {};
}

}  // namespace

std::string enterMenuWorkingDirectory() {
  const std::string home = homeFolder();
  if (home.empty()) return "Can't find your home folder, where the folder Tarvos belongs.";
  const std::filesystem::path folder = std::filesystem::path(home) / "Tarvos";
  std::error_code error;
  // An existing folder is no error. The directory is changed only if this succeeds, so the first
  // failure is the one reported.
  std::filesystem::create_directories(folder, error);
  if (!error) std::filesystem::current_path(folder, error);
  if (error) return "Can't work in the folder " + folder.string() + ": " + error.message() + ".";
  return {};
}

}  // namespace tarvos::qt
