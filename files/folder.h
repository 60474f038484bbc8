#pragma once
// An open folder: the file layer looks at, creates, renames, links and removes the names in it
// through this one handle, so that a folder swapped for a link after it was opened (or a name
// in it swapped for a link) never sends a write elsewhere. Names are single file names, never
// paths; no operation follows a link at the last name. On Windows renames go through the
// handle too (the name opened and renamed relative to it); the other operations go through the
// folder's path, which the handle keeps from being renamed or removed meanwhile.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "file.h"
#include "file_identity.h"
#include "status.h"

namespace tarvos {

// Special: a named pipe, a socket or a device (POSIX), which no writer ever replaces. Other: a
// name the system shows but cannot say more of (Windows: a file that cannot be opened).
enum class EntryType { Missing, File, Link, Directory, Special, Other };

// Why a special file is never replaced, for a message "Can't write to <file>: <reason>.".
inline constexpr const char* kSpecialFileReason =
    "it is a named pipe, a socket or a device, which is never replaced";

struct Entry {
  EntryType type = EntryType::Missing;
  FileIdentity identity;
  std::uint32_t permissions = 0;  // the mode bits on POSIX systems; 0 on Windows
  bool readOnly = false;          // Windows' read-only attribute
};

class Folder {
public:
  // Opens the folder at path (links in the path followed: the folder is resolved here, once).
  // Null with error set when it cannot be opened.
  static std::unique_ptr<Folder> open(const std::string& path, std::error_code& error);
  ~Folder();
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  const std::string& path() const { return path_; }
  std::string pathOf(const std::string& name) const;
  const FileIdentity& identity() const { return identity_; }

  // What the name is, not following a link.
  Entry entry(const std::string& name) const;
  // The text of the link name (for resolving a link the user made on purpose).
  std::optional<std::string> linkText(const std::string& name) const;
  // Calls visit with every name in the folder, read once and none held: a folder of a million
  // files costs a name at a time.
  void forEachName(const std::function<void(const std::string& name)>& visit) const;

  // A new file for writing; fails with file_exists when the name is taken.
  FilePtr create(const std::string& name, std::error_code& error);
  // The file of that name opened again, for appending or for syncing its bytes; refused when it
  // is no longer the file of that identity (swapped meanwhile).
  FilePtr reopen(const std::string& name, const FileIdentity& identity, bool append, std::error_code& error);
  // Renames from over to, replacing what is there unless replace is false (then file_exists).
  // A file another program holds (Windows) is waited for up to fileLayerTiming().heldFileWait.
  std::error_code rename(const std::string& from, const std::string& to, bool replace);
  // A second name to for the file from (a link of that name is linked, not followed).
  std::error_code link(const std::string& from, const std::string& to);
  std::error_code remove(const std::string& name);
  // A new folder of that name (file_exists when the name is taken, by anything), and a folder
  // of this one opened as a folder of its own, never through a link at the name (a link or a
  // file there fails with not_a_directory or too_many_symbolic_link_levels).
  std::error_code makeFolder(const std::string& name);
  std::unique_ptr<Folder> openFolder(const std::string& name, std::error_code& error) const;
  // Removes the folder of that name when it is empty (else directory_not_empty).
  std::error_code removeFolder(const std::string& name);
  std::error_code setPermissions(const std::string& name, std::uint32_t permissions);
  // Makes the names' changes durable.
  void sync() const;
  // Why name could not be replaced (error from rename), in words for a message.
  std::string replaceFailure(const std::string& name, const std::error_code& error) const;

  // The identity of an open file, and its bytes made durable.
  static std::optional<FileIdentity> identityOf(std::FILE* file);
  static bool syncFile(std::FILE* file);
  // Whether the system makes every file written on a file system durable in one call (Linux's
  // syncfs), which syncFileSystem() makes for this folder's; false sets errno.
  static bool syncsFileSystems();
  bool syncFileSystem() const;

  // Marks the files of one writer ("<digits>" in their names) as a living writer's for as long
  // as the claim lives: a claim file ".tarvos-<digits>.claim" made with the claim (locked on
  // POSIX; on Windows a named mutex beside it tells a living writer). Gives fresh digits.
  class Claim;
  std::unique_ptr<Claim> claim(std::string& digits, std::error_code& error);
  // Whether these digits are a dead writer's: their claim file is there and no living writer
  // holds it. Then runs clean (the dead writer's files removed or put back), and drops the
  // claim file once clean says every file went. Files of digits with no claim file are no
  // writer's: a user may have named a file so, and it stays.
  bool cleanIfDead(const std::string& digits, const std::function<bool()>& clean);

private:
  friend class DirectoryLock;  // opens its lock file through the handle
  Folder() = default;
  std::string path_;
  FileIdentity identity_;
  [[maybe_unused]] int descriptor_ = -1;     // POSIX
  [[maybe_unused]] void* handle_ = nullptr;  // Windows
};

class Folder::Claim {
public:
  ~Claim();
  // The claim file stays when the claim ends (files of the writer stay behind for the next
  // writer's cleanup to put back or remove).
  void keepFile() { keepFile_ = true; }
  Claim(const Claim&) = delete;
  Claim& operator=(const Claim&) = delete;

private:
  friend class Folder;
  Claim() = default;
  Folder* folder_ = nullptr;
  std::string name_;
  bool keepFile_ = false;
  [[maybe_unused]] int descriptor_ = -1;    // POSIX: the claim file, locked
  [[maybe_unused]] void* mutex_ = nullptr;  // Windows
};

// The names of a writer's files: ".<target>.tarvos-<16 hexadecimal digits>.tmp" (new contents),
// ".<target>.tarvos-<digits>.old" (a replaced file kept until the set is in place),
// ".<target>.tarvos-<digits>.bak" (a replaced file that becomes a backup, "<target>.bak", once
// the set is in place) and ".tarvos-<digits>.claim" (the writer's claim). A target whose name would make
// those longer than a file system takes (255 bytes) has the short forms ".tarvos-<digits>-<16 hexadecimal
// digits of its name's hash>.tmp", ".old" and ".bak". They are a writer's only with its claim file.
inline constexpr std::size_t kLongestFileName = 255;
std::string temporaryName(const std::string& target, const std::string& digits);
std::string keptOldName(const std::string& target, const std::string& digits);
std::string keptBackupName(const std::string& target, const std::string& digits);
std::string claimName(const std::string& digits);
struct WriterFileName {
  enum Kind { Temporary, KeptOld, KeptBackup, ClaimFile } kind;
  std::string target;  // empty for a claim and for the short forms
  std::string digits;
  std::string name;  // the writer's file's own name
  // In the short forms: whether a name is the target's (its hash matches).
  bool isTarget(const std::string& name) const;
};
std::optional<WriterFileName> parseWriterFileName(std::string_view name);
std::string randomWriterDigits();

}  // namespace tarvos
