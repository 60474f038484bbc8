#include "ui/dialog_template.h"

#include "ui/window_layer.h"

namespace tarvos {

using K = ControlKind;

// clang-format off
const std::array<ControlTemplate, kControlCount> kDialogTemplate = {{
  {IDC_GAME_LIST,          K::ListBox,    "",                     3,   4, 148, 121, kTabStop | kAcceptFiles},
  {IDC_ADD_FILES,          K::PushButton, "",                     4, 131,  17,  15, kTabStop | kIconImage},
  {IDC_REMOVE,             K::PushButton, "",                    24, 131,  17,  15, kTabStop | kIconImage},
  {IDC_SORT,               K::PushButton, "Sort",               115, 131,  23,  15, kTabStop},
  {IDC_MOVE,               K::UpDown,     "",                   140, 130,  11,  16, kStyleNone},
  {IDC_SAVE,               K::PushButton, "Save...",             58, 152,  45,  15, kTabStop},
  {IDC_REMEMBER_LIST,      K::CheckBox,   "Remember list",       57, 171,  60,  10, kTabStop},
  {IDC_TITLE,              K::Edit,       "",                   164,  11, 160,  12, kTabStop},
  {IDC_MODE21,             K::CheckBox,   "Mode 21",            164,  30,  44,  10, kTabStop},
  {IDC_SRAM,               K::CheckBox,   "SRAM",               164,  55,  37,  10, kTabStop},
  {IDC_PAL,                K::CheckBox,   "PAL",                164,  42,  29,  10, kTabStop},
  {IDC_SCROLL_ADDRESS1,    K::Edit,       "",                   227,  74,  42,  14, kTabStop},
  {IDC_FILE_NAME,          K::Static,     "",                   169, 161, 129,   8, kStyleNone},
  {IDC_ROM_SIZE,           K::Static,     "",                   300, 162,  22,   8, kAlignRight},
  {kNoControlId,           K::Static,     "Total",              169, 172, 113,   8, kStyleNone},
  {IDC_TOTAL,              K::Static,     "",                   290, 172,  32,   8, kAlignRight},
  {kNoControlId,           K::GroupBox,   "",                   157,   1, 173, 154, kStyleNone},
  {IDC_SCROLL_SCALE,       K::Edit,       "",                   282,  40,  42,  14, kTabStop | kDigitsOnly},
  {IDC_SCROLL_OFFSET,      K::Edit,       "",                   282,  57,  42,  14, kTabStop},
  {kNoControlId,           K::Static,     "Offset \u00b1",      252,  60,  26,   8, kStyleNone},
  {kNoControlId,           K::Static,     "Scale %",            252,  43,  26,   8, kStyleNone},
  {kNoControlId,           K::Static,     "Autoscroll",         289,  28,  32,   8, kStyleNone},
  {IDC_MORE_SETTINGS,      K::Edit,       "",                   164, 116,  34,  14, kTabStop},
  {kNoControlId,           K::Static,     "More settings",      202, 120,  43,   8, kStyleNone},
  {IDC_16BIT,              K::CheckBox,   "16 bits",            285, 104,  37,  10, kTabStop | kLeftText},
  {IDC_SCROLL_ADDRESS2,    K::Edit,       "",                   282,  74,  42,  14, kTabStop},
  {kNoControlId,           K::Static,     "_",                  271,  73,   8,   8, kAlignCenter},
  {IDC_DIFFERENCE,         K::CheckBox,   "Difference",         273,  92,  49,  10, kTabStop | kLeftText},
  {IDC_EVEN_MORE_SETTINGS, K::Edit,       "",                   164, 135,  49,  14, kTabStop},
  {IDC_EVEN_MORE_LABEL,    K::Static,     "Even more settings", 219, 138,  61,   8, kStyleNone},
  {IDC_QUICK_BUILD,        K::PushButton, "!!",                 106, 156,  10,  10, kTabStop},
}};
// clang-format on

}  // namespace tarvos
