// The program of the web page: the builder's rules on the page's window, working in the folder
// of the browser's storage that the page mounts and makes current before it starts the program.
// The page calls tarvos_web_run once at start and again for each new start, and
// tarvos_web_store_upload for an upload made while no window runs.
#include <emscripten/emscripten.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "files/native_path.h"
#include "ui/builder_app.h"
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


// Copies a batch of uploaded files into the working folder; gives the text that names those not
// copied (malloc'd, for the page to free), or null when all were.
extern "C" EMSCRIPTEN_KEEPALIVE char* tarvos_web_store_upload(int batch) {
  const std::string refused = tarvos::web::refusalText(tarvos::web::storeStagedBatch(batch, workingFolder(), false));
  if (refused.empty()) return nullptr;
  char* text = static_cast<char*>(std::malloc(refused.size() + 1));
  if (text != nullptr) std::memcpy(text, refused.c_str(), refused.size() + 1);
  return text;
}
