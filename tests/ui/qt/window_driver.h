#pragma once
// Driving the Qt window from a test: run it modally with steps that act on it once it is shown,
// and send it the input a user would.
#include <QPoint>
#include <QStringList>

#include <functional>
#include <string>
#include <vector>

#include "ui/qt/qt_window.h"
#include "ui/recording_events.h"
#include "ui/window_layer.h"

class QWidget;

namespace tarvos::qt::test {

// Has the steps run once the window is shown and active; if they leave it running, it is ended
// after them, so that a failing test cannot hang. Call before the window runs.
void whenShown(QtWindow& window, const std::function<void()>& steps);
// Runs the window modally with these events and the steps of whenShown.
void runWindow(QtWindow& window, WindowEvents& events, const std::function<void()>& steps);

using tarvos::test::RecordingEvents;

// A left click in the middle of a control, or at a point of it.
void click(QWidget* widget);
void clickAt(QWidget* widget, QPoint point);
// A left click on a row of the game list.
void clickRow(QtWindow& window, int row);
// Drags files onto the game list and drops them there.
void dropFiles(QtWindow& window, const QStringList& urls);
// Types text into a widget key by key; characters beyond ASCII come as keys that carry them.
void typeText(QWidget* widget, const QString& text);
// Gives the focus to a widget of the running window and waits until it has it.
bool focusOn(QWidget* widget);

}  // namespace tarvos::qt::test
