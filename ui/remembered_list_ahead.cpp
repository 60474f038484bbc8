/*
 * Reads the remembered games on a thread of their own and hands them over only if the caller's
 * folder, list and engine sizes match those used for the reading. The constructor starts the work;
 * take() waits for it, compares, and gives up the reading whatever the outcome.
 */
#include "ui/remembered_list_ahead.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "cartridge/stand_in_engine.h"
#include "files/native_path.h"
#include "files/path.h"

namespace tarvos {

std::string currentWorkingDirectory() {
  std::error_code error;
  const std::filesystem::path current = std::filesystem::current_path(error);
  return error ? std::string(".") : pathText(current);
}

std::vector<GameFile> rememberedGameFiles(const std::vector<RememberedGame>& games) {
  std::vector<GameFile> files;
  files.reserve(games.size());
  for (const RememberedGame& game : games) {
    files.push_back({std::make_shared<const std::string>(game.directory), game.fileName, game.member});
  }
  return files;
}

// What the thread reads, and the thread; the work is made last, as it uses the rest.
struct RememberedListAhead::Reading {
  std::string workingDirectory = currentWorkingDirectory();
  std::vector<RememberedGame> games;
  std::vector<std::uint64_t> engineSizes;
  std::vector<ReadGames> read;
  // The work captures this, so the Reading must stay at one address: take() moves only the pointer
  // to it. As the last member it is also destroyed first, before the fields it fills.
  WorkAhead work{[this] {
    const SettingsFile settings(joinPath(workingDirectory, "tarvos.ini"));
    // With the box unticked games stays empty, so take() refuses any list that is not empty.
    if (!settings.readSaveList()) return;
    games = settings.readRomList();
    engineSizes = knownEngineSizes(workingDirectory);
    read = readGamesOfFiles(rememberedGameFiles(games), engineSizes);
  }};
};

RememberedListAhead::RememberedListAhead() : reading_(std::make_unique<Reading>()) {}

// Defined here, where Reading is complete, as unique_ptr needs that to delete it.
RememberedListAhead::~RememberedListAhead() = default;

std::optional<std::vector<ReadGames>> RememberedListAhead::take(const std::string& workingDirectory,
                                                                const std::vector<RememberedGame>& games,
                                                                std::span<const std::uint64_t> engineSizes) {
  if (!reading_) return std::nullopt;
  const std::unique_ptr<Reading> reading = std::move(reading_);
  try {
    // The thread fills the fields compared below, so none may be read before this returns.
    reading->work.wait();
  } catch (...) {
    // The caller reads the games itself, and meets the failure there if it lasts.
    return std::nullopt;
  }
  // The four-iterator std::equal compares lengths too: two sizes against three is a mismatch.
  if (reading->workingDirectory != workingDirectory || reading->games != games ||
      !std::equal(reading->engineSizes.begin(), reading->engineSizes.end(), engineSizes.begin(),
                  engineSizes.end()) ||
      reading->read.size() != games.size()) {
    return std::nullopt;
  }
  return std::move(reading->read);
}

}  // namespace tarvos
