#pragma once
// The main window's template: its size and its 31 controls in creation order, which is also the
// order in which the Tab key visits the controls that are tab stops. Positions and sizes are in
// dialog units of the window's font, which each window layer turns into its own units. Data
// only: the Qt window and the web page lay themselves out from it; the Win32 window is made
// from its resource script (win32/tarvos.rc), which lists the same controls.
#include <array>
#include <cstdint>

namespace tarvos {

enum class ControlKind { ListBox, PushButton, UpDown, CheckBox, Edit, Static, GroupBox };

// Style bits of a control; only those that change how the control is made.
enum ControlStyle : std::uint32_t {
  kStyleNone = 0,
  kTabStop = 1u << 0,
  kAcceptFiles = 1u << 1,  // files may be dropped on it
  kIconImage = 1u << 2,    // a push button that shows an icon instead of text
  kLeftText = 1u << 3,     // a check box whose text stands left of the box
  kDigitsOnly = 1u << 4,   // an edit into which only digits can be typed
  kAlignRight = 1u << 5,   // a static whose text is right-aligned
  kAlignCenter = 1u << 6,  // a static whose text is centred
};

// A control without an id of its own.
inline constexpr int kNoControlId = -1;

struct ControlTemplate {
  int id;
  ControlKind kind;
  const char* text;  // UTF-8
  int x, y, width, height;
  std::uint32_t styles;
};

inline constexpr int kDialogWidthUnits = 334;
inline constexpr int kDialogHeightUnits = 185;
inline constexpr int kControlCount = 31;

extern const std::array<ControlTemplate, kControlCount> kDialogTemplate;

// Icon resources: the window's icon and the images of the add and remove buttons.
inline constexpr const char* kApplicationIcon32 = ":/icons/icon_128.xpm";
inline constexpr const char* kApplicationIcon16 = ":/icons/icon_128_small.xpm";
inline constexpr const char* kAddFilesIcon = ":/icons/icon_134.xpm";
inline constexpr const char* kRemoveIcon = ":/icons/icon_135.xpm";

}  // namespace tarvos
