/*
 * Runs the main window modally on the application's own database, handing over start files and the
 * remembered list before runModal.
 */
#include "ui/builder_app.h"

#include "ui/builder_dlg.h"

namespace tarvos {

int CBuilderApp::run(WindowLayer& layer, std::vector<std::string> files,
                     std::unique_ptr<RememberedListAhead> listAhead) {
  CBuilderDlg dialog(layer, database_);
  dialog.setStartFiles(std::move(files));
  dialog.setRememberedListAhead(std::move(listAhead));
  layer.runModal(dialog);
  return 0;
}

}  // namespace tarvos
