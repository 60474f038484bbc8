#pragma once
// A stand-in for the builder's rules in the tests of each platform's window: it records every
// call the window makes as a line of text, e.g. "command 1000 SelectionChanged",
// "drop /a/x.smc", "updown -1", "close", "cancel". A close request ends the window, as the rules
// do.
#include <functional>
#include <string>
#include <vector>

#include "ui/window_layer.h"

namespace tarvos::test {

class RecordingEvents final : public WindowEvents {
public:
  explicit RecordingEvents(WindowLayer& window) : window_(window) {}

  std::vector<std::string> calls;
  std::function<void()> atInit;        // runs in onInitDialog
  std::function<void(int)> atCommand;  // runs in onCommand, with the control's id
  bool endOnClose = true;

  void onInitDialog() override;
  void onCommand(int controlId, Notification notification) override;
  void onDropFiles(const std::vector<std::string>& paths) override;
  void onUpDown(int delta) override;
  void onClose() override;
  void onCancel() override;

private:
  WindowLayer& window_;
};

}  // namespace tarvos::test
