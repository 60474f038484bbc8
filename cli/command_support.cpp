/*
 * Turns the errors of the commands into messages on err and an exit status, and their path and
 * engine size arguments into values. Both forms of refused end in failure, so they share its
 * prefix and kExitFailure. Nothing here ends the process: the caller has to return the status it
 * is given.
 */
#include "command_support.h"

#include <filesystem>

#include "arguments.h"
#include "files/file.h"
#include "files/native_path.h"
#include "files/path.h"
#include "core/rom_file.h"
#include "cartridge/assets.h"

namespace tarvos::cli {

int usageError(const CommandContext& context, std::string_view command, std::string_view message) {
  context.err << "tarvos-cli " << command << ": " << message << "\n"
              << "Try 'tarvos-cli " << command << " --help'.\n";
  return kExitUsage;
}

int failure(const CommandContext& context, std::string_view message) {
  context.err << "tarvos-cli: " << message << "\n";
  return kExitFailure;
}

int refused(const CommandContext& context, std::string_view message, NothingWritten where) {
  std::string text(message);
  text += where == NothingWritten::OnItsOwnLine ? "\nNothing was written." : " Nothing was written.";
  return failure(context, text);
}

int refused(const CommandContext& context, const Status& status, NothingWritten where) {
  return refused(context, status.message(), where);
}

std::string absolutePath(const CommandContext& context, const std::string& argument) {
  const std::filesystem::path path = lexicalPath(argument);
  // With /work/games as the working directory, "../a.sfc" becomes "/work/a.sfc". The ".." is
  // resolved in the text alone, so the file need not exist and symbolic links are not followed.
  const std::filesystem::path full = path.is_absolute() ? path : lexicalPath(context.workingDirectory) / path;
  return pathText(full.lexically_normal());
}

std::optional<std::uint64_t> engineSizeFor(const ParsedArguments& arguments, const CommandContext& context,
                                           std::string_view command) {
  if (const auto given = arguments.value("engine-size")) {
    const auto number = parseDecimal(*given, UINT64_C(1) << 62);
    if (!number) usageError(context, command, "--engine-size needs a decimal number, not '" + *given + "'");
    return number;
  }
  // Entry 0 of the asset table is the engine. If its file cannot be opened, the built-in size
  // below is given without a message.
  if (FilePtr file =
          openRegularFileForReading(joinPath(context.workingDirectory, assetTable()[0].fileName))) {
    return roundedFileSize(file.get());
  }
  return assetTable()[0].builtIn.size();
}

std::string notReplacedMessage(const std::string& file, const std::string& reason) {
  return "Can't write to " + file + ": " + reason + "; use --force to replace it.";
}

}  // namespace tarvos::cli
