#pragma once
// For the whole-window runs that start in a folder taken out of a cart: the cart built from games
// with tarvos-cli build, then taken apart with tarvos-cli extract.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/commands.h"

namespace tarvos::test {

// Builds work/cart.GBA from the games (with work's tarvos.dat) and takes it apart into
// work/cart. False, with the commands' messages as a test failure, when either fails.
inline bool buildAndExtractCart(const std::filesystem::path& work, const std::vector<std::string>& games) {
  std::ostringstream out, err;
  const cli::CommandContext context{out, err, work.string(), false};
  std::vector<std::string> build = {"--no-remember", "-o", "cart.GBA"};
  build.insert(build.end(), games.begin(), games.end());
  const std::vector<std::string> extract = {"cart.GBA", "cart"};
  if (cli::runBuildCommand(build, context) != 0 || cli::runExtractCommand(extract, context) != 0) {
    ADD_FAILURE() << err.str();
    return false;
  }
  return true;
}

}  // namespace tarvos::test
