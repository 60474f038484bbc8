/*
 * Turns each window event into one line of text in calls, in order of arrival. The line is added
 * before a hook runs or the window is ended, so whatever that sets off is recorded after it.
 */
#include "recording_events.h"

namespace tarvos::test {

void RecordingEvents::onInitDialog() {
  calls.push_back("init");
  if (atInit) atInit();
}

void RecordingEvents::onCommand(int controlId, Notification notification) {
  // Indexed by the enum's value, so the order must match Notification: value 1 gives
  // "SelectionChanged".
  static const char* const names[] = {"Clicked", "SelectionChanged", "KillFocus", "None"};
  calls.push_back("command " + std::to_string(controlId) + " " + names[static_cast<int>(notification)]);
  if (atCommand) atCommand(controlId);
}

// An empty list records just "drop".
void RecordingEvents::onDropFiles(const std::vector<std::string>& paths) {
  std::string line = "drop";
  for (const std::string& path : paths) line += " " + path;
  calls.push_back(line);
}

void RecordingEvents::onUpDown(int delta) { calls.push_back("updown " + std::to_string(delta)); }

void RecordingEvents::onClose() {
  calls.push_back("close");
  if (endOnClose) window_.endDialog();
}

void RecordingEvents::onCancel() { calls.push_back("cancel"); }

}  // namespace tarvos::test
