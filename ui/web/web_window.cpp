#include "ui/web/web_window.h"

#include <emscripten/emscripten.h>

#include <cstdlib>
#include <memory>

#include "files/path.h"
#include "cartridge/write_progress.h"
#include "ui/dialog_template.h"
#include "ui/web/folder_changes.h"
#include "ui/web/page_events.h"
#include "ui/web/staged_files.h"

// The page's side of each operation is a method of the page's script object, tarvosPage
// (site/page-window.js).
// Texts cross as bytes (pointer and length); the page decodes them: Latin-1 for the controls'
// 8-bit texts, UTF-8 where the text may name a file. Texts coming back are malloc'd,
// zero-terminated bytes that the caller frees.

// clang-format off
EM_JS(void, js_create_control, (int position, int id, int kind, const char* text, int x, int y, int width, int height, int styles), {
  tarvosPage.createControl(position, id, kind, UTF8ToString(text), x, y, width, height, styles);
});
EM_JS(void, js_show_window, (), { tarvosPage.showWindow(); });
EM_JS(void, js_window_ended, (), { tarvosPage.windowEnded(); });
EM_JS(void, js_set_window_title, (const char* bytes, int size), {
  tarvosPage.setWindowTitle(HEAPU8.slice(bytes, bytes + size));
});
EM_JS(void, js_insert_row, (int index, const char* bytes, int size), {
  tarvosPage.insertRow(index, HEAPU8.slice(bytes, bytes + size));
});
EM_JS(void, js_delete_row, (int index), { tarvosPage.deleteRow(index); });
EM_JS(void, js_reset_rows, (), { tarvosPage.resetRows(); });
EM_JS(int, js_selected_row, (), { return tarvosPage.selectedRow(); });
EM_JS(void, js_select_row, (int index), { tarvosPage.selectRow(index); });
EM_JS(void, js_set_text, (int id, const char* bytes, int size), {
  tarvosPage.setText(id, HEAPU8.slice(bytes, bytes + size));
});
EM_JS(char*, js_get_text, (int id, int* size), {
  const bytes = tarvosPage.getText(id);
  const p = _malloc(bytes.length + 1);
  HEAPU8.set(bytes, p);
  HEAPU8[p + bytes.length] = 0;
  HEAP32[size >> 2] = bytes.length;
  return p;
});
EM_JS(void, js_set_text_limit, (int id, int limit), { tarvosPage.setTextLimit(id, limit); });
EM_JS(void, js_enable, (int id, int enabled), { tarvosPage.enable(id, enabled != 0); });
EM_JS(int, js_is_enabled, (int id), { return tarvosPage.isEnabled(id) ? 1 : 0; });
EM_JS(void, js_set_check, (int id, int checked), { tarvosPage.setCheck(id, checked != 0); });
EM_JS(int, js_is_checked, (int id), { return tarvosPage.isChecked(id) ? 1 : 0; });
EM_JS(void, js_set_focus, (int id), { tarvosPage.setFocus(id); });
EM_JS(void, js_beep, (), { tarvosPage.beep(); });
EM_JS(void, js_end_wait_cursor, (), { tarvosPage.endWaitCursor(); });
EM_JS(void, js_event_done, (), { tarvosPage.eventDone(); });
EM_JS(void, js_offer_download, (const char* path), { tarvosPage.offerDownload(UTF8ToString(path)); });
// The name of a file the folder panel asks to delete (UTF-8), as malloc'd bytes of size bytes.
EM_JS(char*, js_folder_request, (int request, int* size), {
  const bytes = tarvosPage.folderRequestBytes(request);
  const p = _malloc(bytes.length + 1);
  HEAPU8.set(bytes, p);
  HEAPU8[p + bytes.length] = 0;
  HEAP32[size >> 2] = bytes.length;
  return p;
});

// The calls that wait for the page: the next event, the wait cursor shown, the user's answer.
EM_ASYNC_JS(void, js_next_event, (int* event), {
  const next = await tarvosPage.nextEvent();
  HEAP32[event >> 2] = next.kind;
  HEAP32[(event >> 2) + 1] = next.control;
  HEAP32[(event >> 2) + 2] = next.value;
});
EM_ASYNC_JS(void, js_begin_wait_cursor, (), { await tarvosPage.beginWaitCursor(); });
EM_ASYNC_JS(void, js_let_page_run, (), { await tarvosPage.letPageRun(); });
EM_ASYNC_JS(void, js_message_box, (const char* text, int textSize, const char* caption, int captionSize, int icon), {
  await tarvosPage.messageBox(HEAPU8.slice(text, text + textSize), HEAPU8.slice(caption, caption + captionSize), icon);
});
// Gives the batch of the chosen files the page staged (staged_files.h), or 0 when the dialog
// was cancelled.
EM_ASYNC_JS(int, js_open_dialog, (const char* title, const char* pattern, int multiSelect), {
  return await tarvosPage.openFileDialog(UTF8ToString(title), UTF8ToString(pattern), multiSelect != 0);
});
// Gives the chosen name in the working folder, or null when the dialog was cancelled.
EM_ASYNC_JS(char*, js_save_dialog, (const char* offered, const char* extension, const char* directory, int confirmOverwrite), {
  const name = await tarvosPage.saveFileDialog(UTF8ToString(offered), UTF8ToString(extension), UTF8ToString(directory), confirmOverwrite != 0);
  if (name === null) return 0;
  const bytes = new TextEncoder().encode(name);
  const p = _malloc(bytes.length + 1);
  HEAPU8.set(bytes, p);
  HEAPU8[p + bytes.length] = 0;
  return p;
});
// clang-format on

namespace tarvos::web {
namespace {

struct FreeBytes {
  void operator()(char* bytes) const { std::free(bytes); }
};
using PageText = std::unique_ptr<char, FreeBytes>;

int size(const std::string& text) { return static_cast<int>(text.size()); }

// While the wait cursor shows, the image writer's progress lets the page run once every
// kRunPageEvery milliseconds of work: it paints and answers the browser, and holds back what
// the user does until the wait is over.
constexpr double kRunPageEvery = 50;
double lastPageRun = 0;

void letPageRunNowAndThen() {
  if (emscripten_get_now() - lastPageRun < kRunPageEvery) return;
  js_let_page_run();
  lastPageRun = emscripten_get_now();
}

}  // namespace

WebWindow::WebWindow(std::string workingDirectory) : workingDirectory_(std::move(workingDirectory)) {
  createControls();
}

void WebWindow::createControls() {
  for (std::size_t i = 0; i < kDialogTemplate.size(); ++i) {
    const ControlTemplate& t = kDialogTemplate[i];
    js_create_control(static_cast<int>(i), t.id, static_cast<int>(t.kind), t.text, t.x, t.y, t.width,
                      t.height, static_cast<int>(t.styles));
  }
}

// The window.

void WebWindow::runModal(WindowEvents& events) {
  events.onInitDialog();
  js_event_done();
  if (!ended_) js_show_window();
  while (!ended_) {
    int event[3] = {0, 0, 0};
    js_next_event(event);
    dispatch(events, event[0], event[1], event[2]);
    js_event_done();
  }
  while (waitCursors_ > 0) endWaitCursor();
  js_window_ended();
}

void WebWindow::dispatch(WindowEvents& events, int kind, int controlId, int value) {
  switch (kind) {
    case kPageCommand: {
      const auto notification = static_cast<Notification>(value);
      const bool build =
          notification == Notification::Clicked && (controlId == IDC_QUICK_BUILD || controlId == IDC_SAVE);
      buildOutput_ =
          controlId == IDC_QUICK_BUILD && build ? joinPath(workingDirectory_, "Tarvos.GBA") : std::string();
      events.onCommand(controlId, notification);
      // The rules close the window after every finished build, and only then.
      if (build && closePosted_ && !buildOutput_.empty()) js_offer_download(buildOutput_.c_str());
      buildOutput_.clear();
      break;
    }
    case kPageDrop: {
      // The page has staged the dropped files; those copied into the working folder are added.
      std::vector<std::string> paths;
      for (const std::string& name : storeStaged(value, true))
        paths.push_back(joinPath(workingDirectory_, name));
      if (!paths.empty()) events.onDropFiles(paths);
      break;
    }
    case kPageUpload:
      // The working folder panel's upload, made while the window runs.
      (void)storeStaged(value, false);
      break;
    case kPageDelete: {
      // The working folder panel's deletion, made while the window runs.
      int length = 0;
      const PageText name(js_folder_request(value, &length));
      const std::string refused =
          deleteFromFolder(workingDirectory_, std::string(name.get(), static_cast<std::size_t>(length)));
      if (!refused.empty()) messageBox(refused, "Working folder", MessageIcon::Stop);
      break;
    }
    case kPageUpDown:
      events.onUpDown(value);
      break;
    case kPageClose:
      closePosted_ = false;
      events.onClose();
      break;
    case kPageCancel:
      events.onCancel();
      break;
    default:
      break;
  }
  // A close posted by the handler comes next, before anything the user did meanwhile.
  if (closePosted_ && !ended_) {
    closePosted_ = false;
    js_event_done();
    events.onClose();
  }
}

void WebWindow::setWindowTitle(const std::string& title) { js_set_window_title(title.data(), size(title)); }

void WebWindow::endDialog() { ended_ = true; }

void WebWindow::postClose() { closePosted_ = true; }

// The game list. The page never reports the program's own changes as selection changes, and
// keeps the selected row the same row through inserts and deletes.

int WebWindow::addRow(const std::string& label) {
  const int index = rowCount();
  insertRow(index, label);
  return index;
}

void WebWindow::insertRow(int index, const std::string& label) {
  if (index < 0 || index > rowCount()) index = rowCount();
  rowData_.insert(rowData_.begin() + index, nullptr);
  js_insert_row(index, label.data(), size(label));
}

void WebWindow::deleteRow(int index) {
  if (index < 0 || index >= rowCount()) return;
  rowData_.erase(rowData_.begin() + index);
  js_delete_row(index);
}

void WebWindow::resetRows() {
  rowData_.clear();
  js_reset_rows();
}

int WebWindow::rowCount() const { return static_cast<int>(rowData_.size()); }

void WebWindow::setRowData(int index, GameEntry* entry) {
  if (index >= 0 && index < rowCount()) rowData_[static_cast<std::size_t>(index)] = entry;
}

GameEntry* WebWindow::rowData(int index) const {
  return index >= 0 && index < rowCount() ? rowData_[static_cast<std::size_t>(index)] : nullptr;
}

int WebWindow::selectedRow() const { return js_selected_row(); }

void WebWindow::selectRow(int index) { js_select_row(index >= 0 && index < rowCount() ? index : -1); }

// Controls.

void WebWindow::setText(int controlId, const std::string& text) {
  js_set_text(controlId, text.data(), size(text));
}

std::string WebWindow::getText(int controlId, int limit) const {
  int length = 0;
  const PageText bytes(js_get_text(controlId, &length));
  std::string text(bytes.get(), static_cast<std::size_t>(length));
  const std::size_t keep = limit > 1 ? static_cast<std::size_t>(limit - 1) : 0;
  if (text.size() > keep) text.resize(keep);
  return text;
}

void WebWindow::setTextLimit(int controlId, int limit) { js_set_text_limit(controlId, limit); }

void WebWindow::enable(int controlId, bool enabled) { js_enable(controlId, enabled ? 1 : 0); }

bool WebWindow::isEnabled(int controlId) const { return js_is_enabled(controlId) != 0; }

void WebWindow::setCheck(int controlId, bool checked) { js_set_check(controlId, checked ? 1 : 0); }

bool WebWindow::isChecked(int controlId) const { return js_is_checked(controlId) != 0; }

void WebWindow::setFocus(int controlId) { js_set_focus(controlId); }

// Feedback.

void WebWindow::messageBox(const std::string& text, const std::string& caption, MessageIcon icon) {
  // With no caption of its own, a box shows the application's name.
  const std::string shown = caption.empty() ? std::string("Tarvos") : caption;
  js_message_box(text.data(), size(text), shown.data(), size(shown), static_cast<int>(icon));
}

void WebWindow::beep() { js_beep(); }

void WebWindow::beginWaitCursor() {
  ++waitCursors_;
  js_begin_wait_cursor();
  lastPageRun = emscripten_get_now();
  setWriteProgressHook(&letPageRunNowAndThen);
}

void WebWindow::endWaitCursor() {
  if (waitCursors_ == 0) return;
  if (--waitCursors_ == 0) {
    setWriteProgressHook(nullptr);
    js_end_wait_cursor();
  }
}

// File dialogs. Both work in the working folder: the open dialog copies the chosen files into
// it, and the save dialog asks for a name there.

std::vector<std::string> WebWindow::storeStaged(int batch, bool asGames) {
  StoredFiles stored = storeStagedBatch(batch, workingDirectory_, asGames);
  if (const std::string refused = refusalText(stored); !refused.empty()) {
    messageBox(refused, "Tarvos", MessageIcon::Exclamation);
  }
  return std::move(stored.names);
}

namespace {

// The browser's chooser shows one list of file endings and no filters to switch between: the
// chosen filter's patterns, followed, unless it shows every file, by those of the other filters
// that name endings, so that ROMs packed in archives are offered beside the ROMs themselves.
std::string chooserPatterns(const std::vector<std::pair<std::string, std::string>>& filters, int index) {
  if (filters.empty()) return {};
  const std::string& chosen = filters[static_cast<std::size_t>(index - 1)].second;
  std::string patterns = chosen;
  if (chosen == "*.*" || chosen == "*") return patterns;
  for (const auto& [text, pattern] : filters) {
    if (pattern != chosen && pattern != "*.*" && pattern != "*") patterns += ";" + pattern;
  }
  return patterns;
}

}  // namespace

std::optional<OpenFileChoice> WebWindow::openFileDialog(FileDialogRecord& record) {
  const int count = static_cast<int>(record.filters.size());
  const int index = record.filterIndex >= 1 && record.filterIndex <= count ? record.filterIndex : 1;
  const int batch = js_open_dialog(record.title.c_str(), chooserPatterns(record.filters, index).c_str(),
                                   record.multiSelect ? 1 : 0);
  if (batch == 0) return std::nullopt;
  OpenFileChoice choice{workingDirectory_, storeStaged(batch, true)};
  if (choice.names.empty()) return std::nullopt;
  if (!record.multiSelect) choice.names.resize(1);
  if (count > 0) record.filterIndex = index;
  return choice;
}

bool WebWindow::saveFileDialog(FileDialogRecord& record, std::string& path) {
  const PageText name(js_save_dialog(path.c_str(), record.defaultExtension.c_str(), workingDirectory_.c_str(),
                                     record.confirmOverwrite ? 1 : 0));
  if (!name) return false;
  if (!record.filters.empty() && record.filterIndex < 1) record.filterIndex = 1;
  path = joinPath(workingDirectory_, name.get());
  buildOutput_ = path;
  return true;
}

}  // namespace tarvos::web
