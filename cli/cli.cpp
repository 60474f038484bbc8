/*
 * Picks what to do from the first argument: a request for help or the version is answered here,
 * and a command's name is looked up in a table whose function gets the other arguments and gives
 * the exit status. The usage text goes to out with success when it was asked for, but to err with
 * kExitUsage when the arguments are empty or the name is unknown.
 */
#include "cli.h"

#include "core/version.h"

namespace tarvos::cli {
namespace {

constexpr std::string_view kUsage =
    "Usage: tarvos-cli COMMAND [OPTIONS] ARGUMENTS\n"
    "       tarvos-cli --version\n"
    "\n"
    "Builds Game Boy Advance cartridge images from SNES ROM files, as the Tarvos window does.\n"
    "The current directory is the working directory: \"tarvos.dat\", \"tarvos.ini\", the asset\n"
    "files and the default output \"Tarvos.GBA\" are found there.\n"
    "\n"
    "Commands:\n"
    "  build [-o FILE] [--no-remember] ROM...       build an image from the ROM files\n"
    "  inspect [--json] ROM...                      show what the ROM files would be added as\n"
    "  list [--json] [--engine-size N] IMAGE        check an image and show the games in it\n"
    "  assets export|background|font ...            make background and font assets from pictures\n"
    "  preview [--engine-size N] IMAGE -o FILE.png  draw an image's background and game titles\n"
    "  extract [--json] [--force] IMAGE [DIR]       take an image apart into a working folder\n"
    "  import [--replace] IMAGE                     take an image's game settings into tarvos.dat\n"
    "\n"
    "'tarvos-cli COMMAND --help' tells more about a command.\n"
    "Exit status: 0 success, 1 failure, 2 usage error.\n";

struct Command {
  std::string_view name;
  int (*run)(std::span<const std::string>, const CommandContext&);
};

// A new command needs a row here and its own line in kUsage, which is not made from this table.
constexpr Command kCommands[] = {{"build", runBuildCommand},     {"inspect", runInspectCommand},
                                 {"list", runListCommand},       {"assets", runAssetsCommand},
                                 {"preview", runPreviewCommand}, {"extract", runExtractCommand},
                                 {"import", runImportCommand}};

}  // namespace

int runCli(std::span<const std::string> args, const CommandContext& context) {
  if (args.empty()) {
    context.err << kUsage;
    return kExitUsage;
  }
  const std::string& name = args.front();
  if (name == "--help" || name == "-h" || name == "help") {
    context.out << kUsage;
    return kExitSuccess;
  }
  if (name == "--version") {
    context.out << "tarvos-cli " << kVersion << "\n";
    return kExitSuccess;
  }
  for (const Command& command : kCommands) {
    // The command's name is dropped: for "build a.sfc" the command sees only "a.sfc", and for
    // "build" alone an empty span.
    if (command.name == name) return command.run(args.subspan(1), context);
  }
  // The empty check has to come before front(); an argument of "" is reported as an unknown
  // command.
  const std::string what = !name.empty() && name.front() == '-' ? "unknown option '" : "unknown command '";
  context.err << "tarvos-cli: " << what << name << "'\n\n" << kUsage;
  return kExitUsage;
}

}  // namespace tarvos::cli
