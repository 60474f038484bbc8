// The program of the web page: the builder's rules on the page's window, working in the folder
// of the browser's storage that the page mounts and makes current before it starts the program.
// The page calls tarvos_web_run once at start and again for each new start, and, while no
// window runs, tarvos_web_store_upload for an upload, tarvos_web_delete_from_folder for the
// folder panel's deletions and tarvos_web_apply_left_edits for what a page left had not stored.
#include <emscripten/emscripten.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "files/native_path.h"
#include "ui/builder_app.h"
#include "ui/web/folder_changes.h"
#include "ui/web/staged_files.h"
#include "ui/web/web_window.h"

namespace {

std::string workingFolder() {
  std::error_code error;
  const std::filesystem::path current = std::filesystem::current_path(error);
  return error ? std::string("/") : tarvos::pathText(current);
}

}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE int tarvos_web_run() {
  tarvos::web::WebWindow window(workingFolder());
  tarvos::CBuilderApp builder;
  return builder.run(window);
}

namespace {

// A text for the page to free, or null when it is empty.
char* pageText(const std::string& text) {
  if (text.empty()) return nullptr;
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (copy != nullptr) std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

}  // namespace

// Copies a batch of uploaded files into the working folder; gives the text that names those not
// copied (malloc'd, for the page to free), or null when all were.
extern "C" EMSCRIPTEN_KEEPALIVE char* tarvos_web_store_upload(int batch) {
  return pageText(tarvos::web::refusalText(tarvos::web::storeStagedBatch(batch, workingFolder(), false)));
}

// Deletes a file of the working folder (name in UTF-8); gives the text that says why it could
// not (malloc'd, for the page to free), or null.
extern "C" EMSCRIPTEN_KEEPALIVE char* tarvos_web_delete_from_folder(const char* name) {
  return pageText(tarvos::web::deleteFromFolder(workingFolder(), name));
}

// Saves what the window closed as the page was left had changed (folder_changes.h): base and
// result are tarvos.dat's bytes before and after that close, rememberList the box's state or -1.
// Gives the text that says what could not be saved (malloc'd, for the page to free), or null.
extern "C" EMSCRIPTEN_KEEPALIVE char* tarvos_web_apply_left_edits(const char* base, const char* result,
                                                                  int rememberList) {
  return pageText(tarvos::web::applyLeftEdits(workingFolder(), base, result, rememberList));
}
