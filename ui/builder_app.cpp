#include "ui/builder_app.h"

#include "ui/builder_dlg.h"

namespace tarvos {

int CBuilderApp::run(WindowLayer& layer) {
  CBuilderDlg dialog(layer, database_);
  layer.runModal(dialog);
  return 0;
}

}  // namespace tarvos
