#pragma once
// "tarvos.ini": whether the game list is remembered, the directory files were last added from,
// and the list of the last build. Every read looks at the file as it is now; every write
// replaces the file atomically and keeps all other lines as they were, under the lock of the
// file's directory (DirectoryLock) that the database file's saves take too.
//   [config]  savelist = 0 or 1 (missing: 1), romdir = a directory (missing: ".")
//   [romlist] count = n, then 0 = path, 1 = path, ... (a path is directory, separator, name;
//             a member of an archive of several ROMs is "archive path|member")
//   [tarvos]  standinnoted = 1 once the window has said that builds here use the stand-in engine
// A missing file reads as an empty one. A file that exists but cannot be read gives the
// defaults to reads, and writes fail rather than replace it with a file that lost its lines.
// Numbers read as the Windows GetPrivateProfileInt reads them: blanks, an optional sign and the
// leading decimal digits; an empty value counts as missing, a value without digits is 0.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "files/directory_lock.h"
#include "files/protected_files.h"
#include "files/status.h"

namespace tarvos {

struct RememberedGame {
  std::string directory;
  std::string fileName;
  std::string member;  // a member of the archive directory/fileName; empty for the file itself

  friend bool operator==(const RememberedGame&, const RememberedGame&) = default;
};

// The text of a new settings file that remembers a list (savelist 1), for a command that writes
// it among other files, in pieces so that a list of any length is never held: the head, for
// count paths, then the line of each path in order (none when the path holds a line break).
std::string rememberedListHead(std::size_t count);
std::optional<std::string> rememberedListLine(std::size_t position, std::string_view path);

class SettingsFile {
public:
  explicit SettingsFile(std::string path) : path_(std::move(path)) {}
  const std::string& path() const { return path_; }
  // The files of the folder a save must not write over (the application's kept files); by
  // default the settings file alone.
  void protect(ProtectedFiles kept) { kept_ = std::move(kept); }

  // The files the command at work reads: until it is called again, a write is refused, leaving
  // the file alone, when the settings file is one of them (a link onto a ROM of the list, say).
  void guardAgainst(InputFiles inputs) { inputs_ = std::move(inputs); }

  // Whether the file can be read (a missing one can): the reason reads give the defaults and
  // writes fail, e.g. a file past the bounds a settings file holds.
  Status readable() const;

  // Ticked unless the stored value reads as 0 ("abc" does); a missing file, key or an empty
  // value counts as ticked.
  bool readSaveList() const;
  Status writeSaveList(bool ticked);

  // The stored directory, whole; "." when it is missing or empty.
  std::string readRomDir() const;
  // Fails, leaving the file alone, for a directory holding a line break.
  Status writeRomDir(std::string_view directory);

  // Writes count and positions 0 to n-1 in one replacement, in place of the count and every
  // position the section held (other keys of it stay).
  // Fails, leaving the file alone, when a path holds a line break. held: the lock of the
  // file's directory when the caller has taken it already for a longer task (a build).
  Status writeRomList(const std::vector<std::string>& paths, const DirectoryLock* held = nullptr);
  // Whether the note on the built-in stand-in engine was shown for this working directory.
  bool readStandInNoted() const;
  Status writeStandInNoted();

  // The remembered games in position order, each split at its last separator (after an
  // archive's member is split off); positions at or above count and values without a
  // separator are skipped.
  std::vector<RememberedGame> readRomList() const;

private:
  std::string path_;
  std::optional<ProtectedFiles> kept_;
  InputFiles inputs_;
};

}  // namespace tarvos
