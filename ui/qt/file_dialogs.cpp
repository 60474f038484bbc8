/*
 * Turns a file dialog request into a Qt dialog and the dialog's result into plain byte strings.
 * Filters go out as Qt name filters and come back as a 1-based index, while paths pass through
 * Qt's file name encoding in both directions. The helpers that split paths and add an extension
 * work on strings alone, so they also serve answers that no dialog gave.
 */
#include "ui/qt/file_dialogs.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>

#include "files/path.h"

namespace tarvos::qt {
namespace {

std::string toBytes(const QByteArray& bytes) {
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

QString fromPath(const std::string& path) {
  return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}

}  // namespace

QStringList nameFiltersOf(const FileDialogRecord& record) {
  QStringList filters;
  for (const auto& [text, pattern] : record.filters) {
    QString patterns = QString::fromLatin1(pattern);
    // "*.smc;*.sfc" becomes "*.smc *.sfc"; simplified() then removes the double blank that "; "
    // would leave.
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    filters << QString::fromLatin1(text) + QStringLiteral(" (") + patterns.simplified() + QLatin1Char(')');
  }
  return filters;
}

int startFilterIndex(const FileDialogRecord& record) {
  const int count = static_cast<int>(record.filters.size());
  if (count == 0) return 0;
  return (record.filterIndex >= 1 && record.filterIndex <= count) ? record.filterIndex : 1;
}

OpenFileChoice splitChosenPaths(const std::vector<std::string>& paths) {
  OpenFileChoice choice;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const std::string& path = paths[i];
    const std::size_t slash = path.rfind(kPathSeparator);
    // Only the first path sets the directory, so the paths have to share one. A bare name gives
    // ".".
    if (i == 0) choice.directory = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    choice.names.push_back(slash == std::string::npos ? path : path.substr(slash + 1));
  }
  return choice;
}

std::string withDefaultExtension(const std::string& path, const std::string& extension) {
  if (extension.empty()) return path;
  const std::size_t slash = path.rfind(kPathSeparator);
  // The dot is looked for after the last separator, so one in a folder name does not count:
  // "my.roms/game" with "gba" becomes "my.roms/game.gba", while "game.bin" stays.
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  if (path.find('.', nameStart) != std::string::npos) return path;
  return path + "." + extension;
}

std::optional<FileDialogAnswer> runFileDialog(QWidget* parent, const FileDialogRequest& request) {
  const FileDialogRecord& record = request.record;
  QFileDialog dialog(parent);
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  // Qt asks before replacing a file unless told not to.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, !record.confirmOverwrite);
  if (!record.title.empty()) dialog.setWindowTitle(QString::fromLatin1(record.title));

  if (request.kind == FileDialogRequest::Kind::Save) {
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
  } else {
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // ExistingFiles also demands that the files exist, so multiSelect brings that check whatever
    // fileMustExist says.
    dialog.setFileMode(record.multiSelect     ? QFileDialog::ExistingFiles
                       : record.fileMustExist ? QFileDialog::ExistingFile
                                              : QFileDialog::AnyFile);
  }
  // ROM files are named in either case: "*.SMC" has to show "game.smc" as well.
  dialog.setFilter(dialog.filter() & ~QDir::CaseSensitive);

  const QStringList filters = nameFiltersOf(record);
  if (!filters.isEmpty()) {
    dialog.setNameFilters(filters);
    // The index is 1-based and in range here: 7 with three filters becomes 1, which selects entry
    // 0.
    dialog.selectNameFilter(filters.at(startFilterIndex(record) - 1));
  }
  if (!record.initialDirectory.empty()) dialog.setDirectory(fromPath(record.initialDirectory));
  if (!record.defaultExtension.empty()) {
    dialog.setDefaultSuffix(QString::fromLatin1(record.defaultExtension));
  }
  // An absolute path also switches the dialog to its folder, so this follows setDirectory.
  if (!request.offeredPath.empty()) dialog.selectFile(fromPath(request.offeredPath));

  if (dialog.exec() != QDialog::Accepted) return std::nullopt;

  FileDialogAnswer answer;
  for (const QString& file : dialog.selectedFiles()) answer.paths.push_back(toBytes(QFile::encodeName(file)));
  if (answer.paths.empty()) return std::nullopt;
  // The filter is found by its text, so of two equal filters the first is reported.
  const qsizetype chosenFilter = filters.indexOf(dialog.selectedNameFilter());
  answer.filterIndex = chosenFilter >= 0 ? static_cast<int>(chosenFilter) + 1 : 0;
  return answer;
}

}  // namespace tarvos::qt
