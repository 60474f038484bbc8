#include "ui/builder_app.h"

#include "ui/builder_dlg.h"

namespace tarvos {

int CBuilderApp::run(WindowLayer& layer, std::vector<std::string> files) {
  CBuilderDlg dialog(layer, database_);
  dialog.setStartFiles(std::move(files));
  layer.runModal(dialog);
  return 0;
}

}  // namespace tarvos
