#pragma once
// The open and save dialogs of the window: how a FileDialogRecord becomes a QFileDialog, and how
// the paths a dialog gives become what the window layer hands back.
#include <QStringList>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/window_layer.h"

class QWidget;

namespace tarvos::qt {

struct FileDialogRequest {
  enum class Kind { Open, Save };
  Kind kind = Kind::Open;
  FileDialogRecord record;  // as the rules set it up
  std::string offeredPath;  // save: the name offered
};

// What a confirmed dialog gives: full paths, as the file system names them, in the dialog's
// order; and the 1-based filter left selected (0: the one it started with).
struct FileDialogAnswer {
  std::vector<std::string> paths;
  int filterIndex = 0;
};

// Answers a file dialog instead of showing one; no answer means cancelled.
using FileDialogAnswerer = std::function<std::optional<FileDialogAnswer>(const FileDialogRequest&)>;

// The record's filters as Qt name filters: "text (patterns)", patterns separated by spaces.
QStringList nameFiltersOf(const FileDialogRecord& record);

// The 1-based filter a dialog starts with: the record's index, or 1 when that is out of range;
// 0 when there are no filters.
int startFilterIndex(const FileDialogRecord& record);

// The directory of the first path and the names of all of them, in order.
OpenFileChoice splitChosenPaths(const std::vector<std::string>& paths);

// Appends "." and the extension when the path's file name has no extension of its own.
std::string withDefaultExtension(const std::string& path, const std::string& extension);

// Shows a real file dialog for the request, modal to parent; nothing when cancelled.
std::optional<FileDialogAnswer> runFileDialog(QWidget* parent, const FileDialogRequest& request);

}  // namespace tarvos::qt
