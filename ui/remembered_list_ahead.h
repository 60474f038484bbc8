#pragma once
// The remembered list read ahead. Making the window keeps the toolkit busy for a while on one
// core; the program meanwhile reads the games tarvos.ini remembers on a thread of its own, and
// the window's start-up takes what was read instead of reading the files itself. Only the files
// are read ahead: the start-up still settles each game with the database in the list's order
// and names the games it could not restore, exactly as when it reads them itself.
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "config/settings_file.h"
#include "core/make_game_entry.h"
#include "core/parallel_work.h"

namespace tarvos {

// The working directory as the window takes it: the current directory, or "." when it cannot
// be told.
std::string currentWorkingDirectory();

// The files of a remembered list, in its order; each has a directory text of its own.
std::vector<GameFile> rememberedGameFiles(const std::vector<RememberedGame>& games);

class RememberedListAhead {
public:
  // Starts reading the games that tarvos.ini in the current directory remembers, when its box
  // is ticked, with the engine sizes known there. Started once the process's locale is set
  // (archive member names are read through it).
  RememberedListAhead();
  ~RememberedListAhead();  // waits for the reading to end
  RememberedListAhead(const RememberedListAhead&) = delete;
  RememberedListAhead& operator=(const RememberedListAhead&) = delete;

  // Waits for the reading to end. Gives what it read of each game, in the list's order, when it
  // read these very games with these engine sizes in this working directory; none otherwise
  // (tarvos.ini or tarvos.bin changed meanwhile, or the reading failed), and the caller reads
  // the games itself. What was read is given once.
  std::optional<std::vector<ReadGames>> take(const std::string& workingDirectory,
                                             const std::vector<RememberedGame>& games,
                                             std::span<const std::uint64_t> engineSizes);

private:
  struct Reading;
  std::unique_ptr<Reading> reading_;
};

}  // namespace tarvos
