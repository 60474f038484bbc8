#pragma once
// The kinds of event the page queues for the window (WebWindow::dispatch). The page's script
// takes these numbers from the module generated from this header (tools/page_constants).
namespace tarvos::web {

enum PageEventKind : int {
  kPageCommand = 1,  // a control's command: the control and its notification
  kPageDrop = 2,     // files dropped on the list: their staged batch
  kPageUpDown = 3,   // the up-down control: its delta
  kPageClose = 4,    // the close box, or the page being left
  kPageCancel = 5,   // the Escape key
  kPageUpload = 6,   // the folder panel's upload while the window runs: its staged batch
  kPageDelete = 7,   // the folder panel's deletion while the window runs: the page's request
};

}  // namespace tarvos::web
