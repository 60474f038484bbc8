/*
 * Sorts the command line into a WindowArguments in one pass from the first argument after the
 * program name. Files and the program's own switches are recorded, while Qt's options are passed
 * over together with their values, so that a value is not mistaken for a file to add. Nothing is
 * reported from here: an unknown option is only noted and the scan goes on.
 */
#include "ui/qt/command_line.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace tarvos::qt {
namespace {

// Qt's own options (QGuiApplication and QApplication), written with one dash or two. Those of
// the first list take the next argument as their value unless it is written in with '='.
constexpr std::array<std::string_view, 15> kQtOptionsWithValue = {"platform",
                                                                  "platformpluginpath",
                                                                  "platformtheme",
                                                                  "plugin",
                                                                  "qwindowgeometry",
                                                                  "geometry",
                                                                  "qwindowicon",
                                                                  "icon",
                                                                  "qwindowtitle",
                                                                  "title",
                                                                  "session",
                                                                  "display",
                                                                  "name",
                                                                  "style",
                                                                  "stylesheet"};
constexpr std::array<std::string_view, 6> kQtFlags = {"reverse",     "nograb",      "dograb",
                                                      "widgetcount", "testability", "qmljsdebugger"};

bool isOneOf(std::string_view name, const auto& names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

WindowArguments parseWindowArguments(int argc, const char* const* argv) {
  WindowArguments parsed;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // The empty test must come before front(), which is undefined on an empty view. An empty
    // argument and a lone "-" count as files.
    if (optionsEnded || arg.empty() || arg.front() != '-' || arg == "-") {
      parsed.files.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--help" || arg == "-h") {
      parsed.help = true;
    } else if (arg == "--version") {
      parsed.version = true;
    } else if (arg == "--from-menu") {
      parsed.fromMenu = true;
    } else {
      // One or two dashes and anything from '=' on are cut off, so "-style" and "--style=fusion"
      // both look up "style". Without '=', equals is npos and substr keeps the whole name.
      std::string_view name = arg.substr(arg.starts_with("--") ? 2 : 1);
      const std::size_t equals = name.find('=');
      const bool valueWrittenIn = equals != std::string_view::npos;
      name = name.substr(0, equals);
      if (isOneOf(name, kQtOptionsWithValue)) {
        if (name == "platform" || name == "display") parsed.namesDisplay = true;
        // "-style fusion" skips "fusion", whatever that argument looks like, even "--". If the
        // option comes last, i passes argc and the loop simply ends.
        if (!valueWrittenIn) ++i;
      } else if (!isOneOf(name, kQtFlags)) {
        // Kept as typed, dashes and value included; later unknown options do not replace it.
        if (parsed.unknownOption.empty()) parsed.unknownOption = std::string(arg);
      }
    }
  }
  return parsed;
}

}  // namespace tarvos::qt
