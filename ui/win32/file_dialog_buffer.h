#pragma once
// The texts of the common file dialogs: the filter list they take and the file-name buffer they
// give back.
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/window_layer.h"

namespace tarvos::win32 {

// "text\0pattern\0" for each pair, ended by one more zero character.
std::wstring filterText(const std::vector<std::pair<std::string, std::string>>& filters);

// Reads the file-name buffer of a confirmed open dialog. With several files chosen it holds the
// directory, then each name, every one ended by a zero character and the last followed by an
// empty name; with one file chosen it holds that file's full path. Texts become UTF-8. Nothing
// when the buffer holds no name or is not ended within its size.
std::optional<OpenFileChoice> readChosenFiles(const wchar_t* buffer, std::size_t size);

}  // namespace tarvos::win32
