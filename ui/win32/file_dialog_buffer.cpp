#include "ui/win32/file_dialog_buffer.h"

#include <string_view>

#include "files/wide_text.h"

namespace tarvos::win32 {

std::wstring filterText(const std::vector<std::pair<std::string, std::string>>& filters) {
  std::wstring text;
  for (const auto& [shown, pattern] : filters) {
    text += toWide(shown);
    text += L'\0';
    text += toWide(pattern);
    text += L'\0';
  }
  text += L'\0';
  return text;
}

std::optional<OpenFileChoice> readChosenFiles(const wchar_t* buffer, std::size_t size) {
  // The zero-ended texts up to the first empty one; a buffer that ends before it is refused.
  std::vector<std::wstring_view> texts;
  std::size_t at = 0;
  for (;;) {
    std::size_t end = at;
    while (end < size && buffer[end] != L'\0') ++end;
    if (end >= size) return std::nullopt;
    if (end == at) break;
    texts.emplace_back(buffer + at, end - at);
    at = end + 1;
  }
  if (texts.empty()) return std::nullopt;

  OpenFileChoice choice;
  if (texts.size() == 1) {
    const std::wstring_view path = texts.front();
    const std::size_t slash = path.find_last_of(L"\\/");
    if (slash == std::wstring_view::npos || slash + 1 == path.size()) return std::nullopt;
    // The root keeps its separator ("C:\"), as the dialog gives it for several files.
    const std::size_t directoryEnd = (slash == 0 || path[slash - 1] == L':') ? slash + 1 : slash;
    choice.directory = toUtf8(path.substr(0, directoryEnd));
    choice.names.push_back(toUtf8(path.substr(slash + 1)));
    return choice;
  }
  choice.directory = toUtf8(texts.front());
  for (std::size_t i = 1; i < texts.size(); ++i) choice.names.push_back(toUtf8(texts[i]));
  return choice;
}

}  // namespace tarvos::win32
