// The program of the web page: the builder's rules on the page's window, working in the folder
// of the browser's storage that the page mounts and makes current before it starts the program.
// The page calls tarvos_web_run once at start and again for each new start.
#include <emscripten/emscripten.h>

#include <filesystem>
#include <system_error>

#include "core/native_path.h"
#include "ui/builder_app.h"
#include "ui/web/web_window.h"

extern "C" EMSCRIPTEN_KEEPALIVE int tarvos_web_run() {
  std::error_code error;
  const std::filesystem::path current = std::filesystem::current_path(error);
  tarvos::web::WebWindow window(error ? std::string("/") : tarvos::pathText(current));
  tarvos::CBuilderApp builder;
  return builder.run(window);
}

