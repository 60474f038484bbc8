// The settings panel: showing the selected game, writing the panel back, and its handlers.
#include <array>
#include <cstdio>
#include <optional>

#include "core/scan_number.h"
#include "ui/builder_dlg.h"

namespace tarvos {
namespace {

// Numeric edits are read like the title: at most 31 characters.
constexpr int kEditReadLimit = 32;

// Check boxes and the option bit each one shows.
struct FlagBox {
  int controlId;
  std::uint32_t bit;
};
constexpr std::array<FlagBox, 5> kFlagBoxes{{
    {IDC_MODE21, FLAG_MODE21},
    {IDC_SRAM, FLAG_SRAM},
    {IDC_PAL, FLAG_PAL},
    {IDC_16BIT, FLAG_16BIT},
    {IDC_DIFFERENCE, FLAG_DIFFERENCE},
}};

// Enabled while a row is selected; 1014 and the PAL box follow rules of their own.
constexpr std::array<int, 12> kSelectionControls{
    IDC_TITLE,         IDC_SCROLL_ADDRESS1,    IDC_SCROLL_SCALE, IDC_SCROLL_OFFSET,
    IDC_MORE_SETTINGS, IDC_EVEN_MORE_SETTINGS, IDC_MODE21,       IDC_SRAM,
    IDC_16BIT,         IDC_DIFFERENCE,         IDC_SAVE,         IDC_QUICK_BUILD};

template <typename... Args>
std::string format(const char* pattern, Args... args) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, args...);
  return text;
}

}  // namespace

void CBuilderDlg::refreshPanel() {
  std::uint32_t flags = 0;
  if (const GameEntry* entry = selectedEntry()) {
    const GameSettings& s = entry->settings;
    flags = s.flags;
    window_.setText(IDC_TITLE, titleText(s));
    window_.setText(IDC_FILE_NAME, fileNameLabel(*entry));
    window_.setText(IDC_ROM_SIZE, format("%uk", s.romSize / 1024));
    window_.setText(IDC_SCROLL_ADDRESS1, format("0x%06x", s.scrollAddress1));
    window_.setText(IDC_SCROLL_ADDRESS2, format("0x%06x", s.scrollAddress2));
    window_.setText(IDC_SCROLL_SCALE, format("%i", s.scrollScale));
    window_.setText(IDC_SCROLL_OFFSET, format("%i", s.scrollOffset));
    window_.setText(IDC_MORE_SETTINGS, format("0x%04x", moreSettings(flags)));
    window_.setText(IDC_EVEN_MORE_SETTINGS, format("0x%08x", s.evenMoreSettings));
  } else {
    for (int id : {IDC_TITLE, IDC_FILE_NAME, IDC_ROM_SIZE, IDC_SCROLL_ADDRESS1, IDC_SCROLL_ADDRESS2,
                   IDC_SCROLL_SCALE, IDC_SCROLL_OFFSET, IDC_MORE_SETTINGS, IDC_EVEN_MORE_SETTINGS}) {
      window_.setText(id, std::string());
    }
  }

  const bool selected = selection_ != -1;
  for (int id : kSelectionControls) window_.enable(id, selected);
  window_.enable(IDC_SCROLL_ADDRESS2, selected && (flags & FLAG_DIFFERENCE) != 0);
  window_.enable(IDC_PAL, false);

  for (const FlagBox& box : kFlagBoxes) window_.setCheck(box.controlId, (flags & box.bit) != 0);
}

void CBuilderDlg::commitPanel() {
  GameEntry* entry = selectedEntry();
  if (!entry) return;
  GameSettings& s = entry->settings;

  const auto readNumber = [this](int controlId) -> std::optional<std::uint32_t> {
    const std::string text = window_.getText(controlId, kEditReadLimit);
    std::size_t pos = 0;
    return scanInteger(text, pos);
  };
  const auto readDecimal = [this](int controlId) -> std::optional<std::uint32_t> {
    const std::string text = window_.getText(controlId, kEditReadLimit);
    std::size_t pos = 0;
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
    std::uint64_t value = 0;
    const std::size_t first = pos;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
      // Modulo 2^32, as the other fields' numbers are read.
      value = (value * 10 + static_cast<std::uint64_t>(text[pos] - '0')) & 0xFFFFFFFFu;
    }
    if (pos == first) return std::nullopt;
    return static_cast<std::uint32_t>(value);
  };
  if (auto v = readNumber(IDC_SCROLL_ADDRESS1)) s.scrollAddress1 = *v;
  if (auto v = readNumber(IDC_SCROLL_ADDRESS2)) s.scrollAddress2 = *v;
  // "Scale %" is a percentage: decimal digits only, leading zeros and all ("010" is ten).
  if (auto v = readDecimal(IDC_SCROLL_SCALE)) s.scrollScale = static_cast<std::int32_t>(*v);
  if (auto v = readNumber(IDC_SCROLL_OFFSET)) s.scrollOffset = static_cast<std::int32_t>(*v);
  if (auto v = readNumber(IDC_EVEN_MORE_SETTINGS)) s.evenMoreSettings = *v;

  // An unreadable "More settings" keeps the value it had; the option bits always come from the
  // boxes, so bits 5 to 15, which no box shows, are dropped.
  const std::uint32_t more = readNumber(IDC_MORE_SETTINGS).value_or(moreSettings(s.flags));
  std::uint32_t flags = (more & 0xFFFFu) << 16;
  for (const FlagBox& box : kFlagBoxes) {
    if (window_.isChecked(box.controlId)) flags |= box.bit;
  }
  s.flags = flags;

  database_.storeCopy(s);
}

void CBuilderDlg::selectionChanged() {
  // The selection index still names the row selected before the change.
  commitPanel();
  selection_ = window_.selectedRow();
  refreshPanel();
}

void CBuilderDlg::titleFocusLost() {
  GameEntry* entry = selectedEntry();
  if (!entry) return;
  const std::string typed = window_.getText(IDC_TITLE, static_cast<int>(kTitleSize));
  // A title never holds '|', CR or LF, which would break its database line: they become
  // spaces, and the edit shows the title as stored.
  setTitle(entry->settings, typed);
  if (titleText(entry->settings) != typed) window_.setText(IDC_TITLE, titleText(entry->settings));

  // The list keeps its own copy of a label: put the row back with the new one.
  const int row = selection_;
  window_.deleteRow(row);
  window_.insertRow(row, listLabel(*entry));
  window_.setRowData(row, entry);
  window_.selectRow(row);

  database_.storeCopy(entry->settings);
}

void CBuilderDlg::differenceClicked() {
  window_.enable(IDC_SCROLL_ADDRESS2, window_.isChecked(IDC_DIFFERENCE));
}

}  // namespace tarvos
