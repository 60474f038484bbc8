#pragma once
// Paths are UTF-8 texts inside the program. These give the forms the platform's file functions
// take: on Windows the wide (UTF-16) form, with the "\\?\" prefix for absolute paths too long
// for the classic limit of 260 characters; elsewhere the bytes as they are.
#include <filesystem>
#include <string>
#include <string_view>

namespace tarvos {

// The path to hand to std::filesystem operations (status, remove, file_size, ...). On Windows
// it is built from the wide form, since a path made from narrow text would be read in the ANSI
// code page, which cannot name every file; a long one carries the "\\?\" prefix, which the
// library does not take apart reliably, so use lexicalPath to compose or split paths.
std::filesystem::path fileSystemPath(std::string_view path);

// The same path for composing and splitting (parent_path, operator/, lexically_normal): the
// wide form on Windows, never prefixed.
std::filesystem::path lexicalPath(std::string_view path);

// A std::filesystem path as UTF-8 text, without any "\\?\" prefix.
std::string pathText(const std::filesystem::path& path);

#ifdef _WIN32
// The wide form for the W functions: absolute and prefixed with "\\?\" when it is long, so
// that deep paths open even without a manifest that declares long-path awareness.
std::wstring windowsPath(std::string_view path);
#endif

}  // namespace tarvos
