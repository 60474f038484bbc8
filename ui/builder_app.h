#pragma once
// The application: one settings database for the whole run, and the main window run modally.
#include <memory>
#include <string>
#include <vector>

#include "database/settings_database.h"
#include "ui/remembered_list_ahead.h"
#include "ui/window_layer.h"

namespace tarvos {

class CBuilderApp {
public:
  // Runs the main window on the given window layer until it ends; gives the process's exit code.
  // The files are added once the window has started, after the remembered list. listAhead: the
  // remembered list as read since the program started, taken by the start-up when it fits.
  int run(WindowLayer& layer, std::vector<std::string> files = {},
          std::unique_ptr<RememberedListAhead> listAhead = nullptr);

  SettingsDatabase& database() { return database_; }

private:
  SettingsDatabase database_;  // empty until the window loads the database file
};

}  // namespace tarvos
