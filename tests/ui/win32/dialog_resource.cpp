/*
 * Walks a dialog template's bytes from front to back with one bounds-checked cursor and copies
 * what it finds into a DialogResource. Nothing in the data names a field, so the order and width
 * of the reads are the format itself: a read dropped or swapped shifts everything after it. A read
 * past the end sets a failure that lasts, and later reads give zero, so the fields are read
 * unchecked and a template cut short becomes nothing at the end.
 */
#include "dialog_resource.h"

#include <cstring>

namespace tarvos::win32::test {
namespace {

class Reader {
public:
  Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  bool ok() const { return ok_; }
  std::uint16_t word() { return static_cast<std::uint16_t>(take(2)); }
  std::uint32_t dword() { return static_cast<std::uint32_t>(take(4)); }
  std::int16_t shortValue() { return static_cast<std::int16_t>(word()); }
  std::uint8_t byte() { return static_cast<std::uint8_t>(take(1)); }
  // Rounds the position up, counted from the start of the data: with 4, position 37 becomes 40 and
  // 40 stays. The bounds are left to the next read.
  void alignTo(std::size_t bytes) { at_ = (at_ + bytes - 1) / bytes * bytes; }

  // A failed read gives zero, so a text without its terminator ends too.
  std::wstring text() {
    std::wstring value;
    for (std::uint16_t c = word(); ok_ && c != 0; c = word()) value.push_back(static_cast<wchar_t>(c));
    return value;
  }

  // A text or, after 0xFFFF, an ordinal (written as "#n").
  std::wstring textOrOrdinal() {
    // The first word is already consumed when it proves to be a character, so it is put back in
    // front of the rest.
    const std::uint16_t first = word();
    if (first == 0) return {};
    if (first == 0xFFFF) return L"#" + std::to_wstring(word());
    std::wstring value(1, static_cast<wchar_t>(first));
    return value + text();
  }

private:
  std::uint64_t take(std::size_t bytes) {
    if (!ok_ || at_ + bytes > size_) {
      ok_ = false;
      return 0;
    }
    std::uint64_t value = 0;
    // The lowest byte comes first: 0x34, 0x12 gives 0x1234.
    for (std::size_t i = 0; i < bytes; ++i) value |= static_cast<std::uint64_t>(data_[at_ + i]) << (8 * i);
    at_ += bytes;
    return value;
  }

  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

std::wstring predefinedClass(const std::wstring& name) {
  static const wchar_t* const names[] = {L"Button",  L"Edit",      L"Static",
                                         L"ListBox", L"ScrollBar", L"ComboBox"};
  // The names stand in ordinal order from 0x80, so "#128" gives Button and "#130" Static; other
  // names pass unchanged.
  for (int i = 0; i < 6; ++i) {
    if (name == L"#" + std::to_wstring(0x80 + i)) return names[i];
  }
  return name;
}

}  // namespace

std::optional<DialogResource> readDialogResource(int id) {
  HMODULE module = GetModuleHandleW(nullptr);
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(5) /* RT_DIALOG */);
  if (found == nullptr) return std::nullopt;
  HGLOBAL loaded = LoadResource(module, found);
  const auto* data = static_cast<const std::uint8_t*>(LockResource(loaded));
  if (data == nullptr) return std::nullopt;
  Reader in(data, SizeofResource(module, found));

  DialogResource dialog;
  // Version 1 and the 0xFFFF mark tell an extended template from the older layout.
  if (in.word() != 1 || in.word() != 0xFFFF) return std::nullopt;
  in.dword();  // help id
  dialog.exStyle = in.dword();
  dialog.style = in.dword();
  const int count = in.word();
  dialog.x = in.shortValue();
  dialog.y = in.shortValue();
  dialog.width = in.shortValue();
  dialog.height = in.shortValue();
  dialog.hasMenu = !in.textOrOrdinal().empty();
  in.textOrOrdinal();  // window class
  dialog.title = in.text();
  if (dialog.style & (DS_SETFONT | DS_SHELLFONT)) {
    dialog.pointSize = in.word();
    dialog.weight = in.word();
    dialog.italic = in.byte() != 0;
    dialog.charset = in.byte();
    dialog.font = in.text();
  }
  for (int i = 0; i < count && in.ok(); ++i) {
    // Each control starts on a 4-byte boundary, while the texts before it can end on any even
    // position.
    in.alignTo(4);
    DialogItemResource item;
    in.dword();  // help id
    item.exStyle = in.dword();
    item.style = in.dword();
    item.x = in.shortValue();
    item.y = in.shortValue();
    item.width = in.shortValue();
    item.height = in.shortValue();
    item.id = static_cast<int>(in.dword());
    item.className = predefinedClass(in.textOrOrdinal());
    item.text = in.textOrOrdinal();
    const int extra = in.word();
    // Creation data is stepped over, or the next control would be read from inside it.
    for (int b = 0; b < extra; ++b) in.byte();
    dialog.items.push_back(item);
  }
  if (!in.ok()) return std::nullopt;
  return dialog;
}

}  // namespace tarvos::win32::test
