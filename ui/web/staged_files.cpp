#include "ui/web/staged_files.h"

#include <emscripten/emscripten.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "cartridge/stand_in_engine.h"
#include "core/make_game_entry.h"
#include "files/directory_lock.h"
#include "files/file.h"
#include "app/kept_files.h"
#include "files/output_set.h"
#include "files/native_path.h"
#include "files/path.h"

// A batch's files, each a staged path, the name the user's system gives it (UTF-8 bytes) and,
// when the page could not read the file, why.
// Texts come back as malloc'd bytes with their length, which the caller frees.
// clang-format off
EM_JS(int, js_staged_count, (int batch), { return tarvosPage.stagedCount(batch); });
EM_JS(char*, js_staged_text, (int batch, int index, int which, int* size), {
  const bytes = tarvosPage.stagedText(batch, index, which);
  const p = _malloc(bytes.length + 1);
  HEAPU8.set(bytes, p);
  HEAPU8[p + bytes.length] = 0;
  HEAP32[size >> 2] = bytes.length;
  return p;
});
EM_JS(void, js_forget_batch, (int batch), { tarvosPage.forgetBatch(batch); });
// clang-format on

namespace tarvos::web {

std::string unusableNameReason(std::string_view name) {
  if (name.empty()) return "it is empty";
  if (name.find_first_of("/\\") != std::string_view::npos) return "it holds a folder separator";
  if (name == "." || name == "..") return "it names a folder";
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) return "it holds a control character";
  }
  return {};
}

namespace {

std::string stagedText(int batch, int index, StagedField which) {
  int length = 0;
  char* bytes = js_staged_text(batch, index, which, &length);
  std::string text(bytes, static_cast<std::size_t>(length));
  std::free(bytes);
  return text;
}

// The program's own files, whatever the letter case: their names are all lower case.
bool isProgramFile(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return isKeptFileName(lower);
}

// A cartridge image offered as a game is never copied: it would replace an image of the folder of
// the same name, and it is no game. The user is told what to do with it instead; the command
// named runs where the file is, on the user's own computer.
std::string cartridgeImageLine(const std::string& name) {
  return cartridgeImageRefusal(name) +
         "\nRun that on your computer, in the folder that holds the file: tarvos-cli comes with Tarvos "
         "for Linux and Windows. This page does not take images apart.";
}

// Copies staged into folder as name, through an OutputSet of its own.
Status copyStagedFile(const std::string& staged, const std::string& folder, const std::string& name) {
  const std::string target = joinPath(folder, name);
  // Written under the folder's lock, as every save in a working folder is.
  DirectoryLock lock(folder);
  if (Status locked = lock.acquireFor(target); !locked.ok()) return locked;
  OutputSet set(workingFolderFiles(folder));
  set.addInput(staged, "the file being copied");
  // A file the folder keeps (tarvos.bin, tarvos.dat, ...) is written only by an upload, which
  // exists to put it there; games named so were refused before.
  const std::size_t index = set.addTarget(target, OutputSet::Rules{}.keptFile(name));
  if (Status opened = set.open(); !opened.ok()) return opened;
  const FilePtr source = openRegularFileForReading(staged);
  if (!source) return Status::failure("Can't read " + name + ": " + std::strerror(errno) + ".");
  std::array<std::uint8_t, 1 << 16> block;
  for (;;) {
    const std::size_t got = std::fread(block.data(), 1, block.size(), source.get());
    if (got > 0 && !set.writer(index).write(block.data(), got)) break;
    if (got < block.size()) break;
  }
  if (std::ferror(source.get()))
    return Status::failure("Can't read " + name + ": it could not be read whole.");
  return set.commit();
}

}  // namespace

StoredFiles storeStagedBatch(int batch, const std::string& folder, bool asGames) {
  StoredFiles stored;
  const int count = js_staged_count(batch);
  for (int i = 0; i < count; ++i) {
    const std::string staged = stagedText(batch, i, kStagedPath);
    const std::string name = stagedText(batch, i, kStagedName);
    std::string reason = unusableNameReason(name);
    if (reason.empty() && asGames && isProgramFile(name)) {
      reason =
          "it is the name of one of Tarvos's own files; use the working folder's Upload button to put it "
          "there";
    }
    const std::string problem = reason.empty() ? stagedText(batch, i, kStagedProblem) : std::string();
    if (!reason.empty()) {
      stored.refused.push_back(name + ": " + reason);
    } else if (!problem.empty()) {
      stored.refused.push_back("Can't read " + name + ": " + problem + ".");
    } else if (asGames &&
               (isCartridgeImageName(name) || hasCartridgeImageLayout(staged, knownEngineSizes(folder)))) {
      stored.refused.push_back(cartridgeImageLine(name));
    } else if (const Status copied = copyStagedFile(staged, folder, name); !copied.ok()) {
      stored.refused.push_back(copied.message());
    } else {
      stored.names.push_back(name);
    }
    std::error_code ignored;
    std::filesystem::remove(fileSystemPath(staged), ignored);
  }
  js_forget_batch(batch);
  return stored;
}

std::string refusalText(const StoredFiles& stored) {
  if (stored.refused.empty()) return {};
  std::string text = "These files were not copied into the working folder:";
  for (const std::string& line : stored.refused) text += "\n" + line;
  return text;
}

}  // namespace tarvos::web
