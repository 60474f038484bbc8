#pragma once
// Files from the user's system that the page has staged for the working folder. The page's
// script only reads a chosen or dropped file into a scratch folder of memory outside the
// working folder; the program copies it from there into the working folder through an
// OutputSet, so the folder is written as every other file of a command is: whole or not at all,
// and never over a file the folder keeps unless the copy exists to put that file there.
//
// The page keeps the staged files in numbered batches, one per dialog, drop or upload
// (site/page-file-dialogs.js, Staging). A batch is taken once: its staged copies are removed.
#include <string>
#include <string_view>
#include <vector>

namespace tarvos::web {

// What the page gives of each staged file (tarvosPage.stagedText): the staged path, the name the
// user's system gives the file, and why the page could not read it (empty when it could).
enum StagedField : int { kStagedPath = 0, kStagedName = 1, kStagedProblem = 2 };

// What is made of one batch: the names copied into the folder, in the batch's order, and one
// line for each file left out ("<name>: <reason>", or the failure to read or write it, naming
// the file).
struct StoredFiles {
  std::vector<std::string> names;
  std::vector<std::string> refused;
};

// Copies the files of batch into folder. As games (Add files, drops) a name of one of the
// program's own files is refused, and so is a cartridge image (by its name or its layout), with
// what to do with it instead; an upload may put such a file there, and replaces what is
// there (the page has asked the user). A name with a separator, "." or "..", a control
// character or none at all is always refused.
StoredFiles storeStagedBatch(int batch, const std::string& folder, bool asGames);

// Why a name from the user's system names no file of the working folder (a separator, "." or
// "..", a control character, or none at all); empty when it does.
std::string unusableNameReason(std::string_view name);

// The text of the box that names the refused files: empty when none was.
std::string refusalText(const StoredFiles& stored);

}  // namespace tarvos::web
