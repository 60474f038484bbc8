#pragma once
// Changes the page asks for in the working folder besides the window's own: deleting one of
// its files, and saving what the window had changed when the page was left. Both work as the
// desktop's saves do, under the folder's lock (DirectoryLock).
#include <string>

namespace tarvos::web {

// Deletes the file or empty folder name of folder. Gives why it could not, naming it, or an
// empty text when it is gone.
std::string deleteFromFolder(const std::string& folder, const std::string& name);

// Saves what a window closed as the page was left had changed in tarvos.dat: the records whose
// lines differ between base (the file before that close) and result (as the close left it) are
// merged into the file as it is now, so that what another tab saved meanwhile stays. An empty
// result changes nothing there. rememberList, unless negative, is the Remember list box's state
// for tarvos.ini. Gives why something could not be saved, or an empty text.
std::string applyLeftEdits(const std::string& folder, const std::string& base, const std::string& result,
                           int rememberList);

}  // namespace tarvos::web
