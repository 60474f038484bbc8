// Writes the web page's constants as an ES module: the control ids, kinds, styles, size and icons
// of the window's template, the notifications and event kinds the page sends to the program,
// what it gives of a staged file, and which bytes a title may hold. The page imports them instead of keeping
// copies of its own, so that a change to the C++ tables reaches the page at the next build. Usage:
// tarvos-page-constants OUTPUT.js
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "core/game.h"
#include "ui/dialog_template.h"
#include "ui/web/page_events.h"
#include "ui/web/staged_files.h"
#include "ui/window_layer.h"

namespace {

using Names = std::initializer_list<std::pair<const char*, int>>;

std::string object(const char* name, Names members) {
  std::string text = "export const " + std::string(name) + " = Object.freeze({";
  const char* separator = " ";
  for (const auto& [member, value] : members) {
    text += separator + std::string(member) + ": " + std::to_string(value);
    separator = ", ";
  }
  return text + " });\n";
}

int value(tarvos::ControlKind kind) { return static_cast<int>(kind); }
int value(tarvos::Notification note) { return static_cast<int>(note); }

// The name of an icon resource without its folder and extension: ":/icons/icon_134.xpm" is
// icon_134, which the page loads as icon_134.ico.
std::string iconName(std::string_view resource) {
  const std::size_t slash = resource.rfind('/');
  if (slash != std::string_view::npos) resource.remove_prefix(slash + 1);
  return std::string(resource.substr(0, resource.rfind('.')));
}

// One digit per byte value, 1 where isTitleCharacter takes it. Code points beyond Latin-1 are
// never title characters; the page checks that itself before it looks here.
std::string titleBytes() {
  std::string digits;
  for (char32_t c = 0; c <= 0xFF; ++c) digits += tarvos::isTitleCharacter(c) ? '1' : '0';
  return "export const TITLE_BYTES = \"" + digits + "\";\n";
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tarvos;
  using namespace tarvos::web;
  if (argc != 2) {
    std::fprintf(stderr, "usage: tarvos-page-constants OUTPUT.js\n");
    return 2;
  }
  std::string text =
      "// Made by tools/page_constants from the program's tables at build time; not edited by hand.\n";
  text += object("ControlId", {{"GameList", IDC_GAME_LIST},
                               {"AddFiles", IDC_ADD_FILES},
                               {"Sram", IDC_SRAM},
                               {"Mode21", IDC_MODE21},
                               {"Pal", IDC_PAL},
                               {"ScrollAddress1", IDC_SCROLL_ADDRESS1},
                               {"ScrollAddress2", IDC_SCROLL_ADDRESS2},
                               {"Save", IDC_SAVE},
                               {"Title", IDC_TITLE},
                               {"Remove", IDC_REMOVE},
                               {"FileName", IDC_FILE_NAME},
                               {"Bit16", IDC_16BIT},
                               {"EvenMoreSettings", IDC_EVEN_MORE_SETTINGS},
                               {"RomSize", IDC_ROM_SIZE},
                               {"Total", IDC_TOTAL},
                               {"RememberList", IDC_REMEMBER_LIST},
                               {"Sort", IDC_SORT},
                               {"QuickBuild", IDC_QUICK_BUILD},
                               {"Move", IDC_MOVE},
                               {"ScrollScale", IDC_SCROLL_SCALE},
                               {"ScrollOffset", IDC_SCROLL_OFFSET},
                               {"MoreSettings", IDC_MORE_SETTINGS},
                               {"Difference", IDC_DIFFERENCE},
                               {"EvenMoreLabel", IDC_EVEN_MORE_LABEL},
                               {"None", kNoControlId}});
  text += "export const COMMAND_OK = " + std::to_string(kCommandOk) + ";\n";
  text += object("Kind", {{"ListBox", value(ControlKind::ListBox)},
                          {"PushButton", value(ControlKind::PushButton)},
                          {"UpDown", value(ControlKind::UpDown)},
                          {"CheckBox", value(ControlKind::CheckBox)},
                          {"Edit", value(ControlKind::Edit)},
                          {"Static", value(ControlKind::Static)},
                          {"GroupBox", value(ControlKind::GroupBox)}});
  text += object("Style", {{"TabStop", kTabStop},
                           {"AcceptFiles", kAcceptFiles},
                           {"IconImage", kIconImage},
                           {"LeftText", kLeftText},
                           {"DigitsOnly", kDigitsOnly},
                           {"AlignRight", kAlignRight},
                           {"AlignCenter", kAlignCenter}});
  text += object("Note", {{"Clicked", value(Notification::Clicked)},
                          {"SelectionChanged", value(Notification::SelectionChanged)},
                          {"KillFocus", value(Notification::KillFocus)},
                          {"None", value(Notification::None)},
                          {"DeleteKey", value(Notification::DeleteKey)}});
  text += object("EventKind", {{"Command", kPageCommand},
                               {"Drop", kPageDrop},
                               {"UpDown", kPageUpDown},
                               {"Close", kPageClose},
                               {"Cancel", kPageCancel},
                               {"Upload", kPageUpload},
                               {"Delete", kPageDelete}});
  text += object("StagedField", {{"Path", kStagedPath}, {"Name", kStagedName}, {"Problem", kStagedProblem}});
  text += "export const DIALOG_WIDTH_UNITS = " + std::to_string(kDialogWidthUnits) + ";\n";
  text += "export const DIALOG_HEIGHT_UNITS = " + std::to_string(kDialogHeightUnits) + ";\n";
  text += "export const Icon = Object.freeze({ Application: \"" + iconName(kApplicationIcon32) +
          "\", AddFiles: \"" + iconName(kAddFilesIcon) + "\", Remove: \"" + iconName(kRemoveIcon) +
          "\" });\n";
  text += titleBytes();

  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) {
    std::fprintf(stderr, "tarvos-page-constants: %s could not be written\n", argv[1]);
    return 1;
  }
  return 0;
}
